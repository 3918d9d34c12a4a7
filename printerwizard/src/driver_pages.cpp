/*
 * Takes the user from choosing a driver through replacing it, MS-DOS printing, the printer name
 * and the test page. The pages keep little themselves: they load their controls from the setup
 * object behind data() in OnSetActive() and write the choices back when the user leaves, so later
 * pages and the way back can read them. OnWizardNext() and OnWizardBack() return the number of the
 * page to show, -1 to stay, or 0 to leave the step to the sheet's own order. The flags stored by
 * the driver page decide which optional pages appear. The test page ends the path by handing over
 * the test page data and, outside automatic mode, starting the installation.
 */
#include "driver_pages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "page_ids.h"
#include "platform/text.h"
#include "resources.h"
#include "test_page_bitmap.h"

namespace jastel {

namespace ui = platform::ui;
namespace text = platform::text;

// --- the driver lists ---------------------------------------------------------

std::string fit_label(const std::string& utf8, int width, const QFontMetrics& fm) {
  QString label = QString::fromStdString(utf8);
  if (fm.horizontalAdvance(label) <= width) return utf8;
  // The dots count towards the width. With letters 6 pixels wide and dots of 9 in total, a
  // ten-letter name in 40 pixels is cut to five letters, 30 + 9 = 39. If not even the dots fit,
  // the label runs empty and the dots are returned alone, wider than asked.
  const QString dots = QStringLiteral("...");
  while (!label.isEmpty() && fm.horizontalAdvance(label + dots) > width) label.chop(1);
  return (label + dots).toStdString();
}

namespace {

// Paints every row as the list control of the driver page draws it: the
// highlight only while the list has the focus, the inactive colour for the
// selection otherwise, the small image, and the label on one line.
class DriverItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Focus is asked of the whole view, not of the item, so that all selected rows change
    // together. Without a view the row is drawn as unfocused.
    const bool focused = view && view->hasFocus();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    // Colours are taken from the Active group throughout; the look without focus comes from
    // choosing the Button role below, not from the palette's Inactive group.
    QColor back = pal.color(QPalette::Active, QPalette::Base);
    QColor fore = pal.color(QPalette::Active, QPalette::Text);
    if (selected && focused) {
      back = pal.color(QPalette::Active, QPalette::Highlight);
      fore = pal.color(QPalette::Active, QPalette::HighlightedText);
    } else if (selected) {
      back = pal.color(QPalette::Active, QPalette::Button);
    }
    p->save();
    p->fillRect(option.rect, back);
    QRect r = option.rect.adjusted(2, 0, -2, 0);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
      // Centres a 16-pixel icon in the row: a row 20 pixels high leaves 2 above and 2 below.
      const QRect box(r.left(), r.top() + (r.height() - 16) / 2, 16, 16);
      icon.paint(p, box, Qt::AlignCenter, selected && focused ? QIcon::Selected : QIcon::Normal);
      // QRect::right() is the last pixel inside the box, so an icon starting at 2 ends at 17 and
      // the text starts at 20, leaving a gap of two pixels. The label is fitted to the width that
      // remains after this.
      r.setLeft(box.right() + 3);
    }
    p->setPen(fore);
    p->setFont(option.font);
    const std::string label = fit_label(index.data(Qt::DisplayRole).toString().toStdString(), r.width(),
                                        QFontMetrics(option.font));
    p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QString::fromStdString(label));
    // The view can have the focus while only its current item carries State_HasFocus, so the frame
    // goes round that one row.
    if (focused && (option.state & QStyle::State_HasFocus)) {
      QStyleOptionFocusRect focus;
      focus.rect = option.rect;
      focus.palette = pal;
      focus.backgroundColor = back;
      QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, option.widget);
    }
    p->restore();
  }
};

// The rows look different with and without the focus, so they are drawn
// again when the list gains or loses it.
class FocusRepaint : public QObject {
 public:
  // The view is the parent and deletes the filter with itself. The QPointer turns null once the
  // view is gone, which eventFilter() checks before using it.
  explicit FocusRepaint(QAbstractItemView* view) : QObject(view), view_(view) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut) return false;
    // Rows are painted on the viewport, so that is what must be updated. The event itself is
    // passed on, as every path returns false.
    if (view_ && watched == view_) view_->viewport()->update();
    return false;
  }

 private:
  QPointer<QAbstractItemView> view_;
};

// The setup object's texts are Windows-1252; the lists and edits hold UTF-8.
std::string to_setup(const std::string& utf8) { return text::from_utf8(utf8); }
std::string to_screen(const std::string& cp1252) { return text::to_utf8(cp1252); }

// The first selected row, or -1 when nothing is selected. Row 0 is a valid result, so callers must
// compare with 0 and not test for truth.
int selected_row(QWidget* list) {
  const auto rows = ui::GetSelectedItems(list);
  return rows.empty() ? -1 : rows.front();
}

}  // namespace

// Takes over an existing tree widget. Anything else is refused and list_ stays as it was, so users
// of the list must be ready for null. The delegate and the focus filter are children of the tree,
// which frees them; setItemDelegate() alone would not take ownership.
bool CUiDriverListCtrl::SubclassWidget(QWidget* w) {
  auto* t = qobject_cast<QTreeWidget*>(w);
  if (!t) return false;
  list_ = t;
  t->setItemDelegate(new DriverItemDelegate(t));
  t->installEventFilter(new FocusRepaint(t));
  t->setHeaderHidden(true);
  return true;
}

QWidget* CUiDriverListCtrl::GetWidget() const { return list_; }

// --- driver page --------------------------------------------------------------

CUiPrinterDriverPage::CUiPrinterDriverPage(CJastelSheet& sheet) : CUiBasePage(sheet, kDriverPage) {}

bool CUiPrinterDriverPage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  for (auto [id, ctrl] : {std::pair{kManufacturerList, &manufacturers_}, std::pair{kModelList, &models_}}) {
    ctrl->SubclassDlgItem(id, *this);
    QTreeWidget* list = ctrl->list();
    if (!list) continue;
    ui::InsertColumn(list, 0, "", list->viewport()->width());
    list->header()->setStretchLastSection(true);
  }
  // The buttons are set after manufacturer_changed(), because that refills the model list and Next
  // depends on the selection left in both lists.
  MapCommand(kManufacturerList, ui::Notify::SelChange, [this] {
    manufacturer_changed();
    update_buttons();
  });
  MapCommand(kModelList, ui::Notify::SelChange, [this] { update_buttons(); });
  MapCommand(kModelList, ui::Notify::DblClk, [this] {
    // A double click acts as Next, but only under the condition that enables the Next button.
    if (both_selected()) sheet().PressButton(ui::PSBTN_NEXT);
  });
  MapCommand(kHaveDiskButton, ui::Notify::Clicked, [this] { have_disk(); });
  return true;
}

void CUiPrinterDriverPage::sort(QTreeWidget* list) const {
  if (list) list->sortItems(0, Qt::AscendingOrder);
}

bool CUiPrinterDriverPage::both_selected() const {
  return selected_row(GetDlgItem(kManufacturerList)) >= 0 && selected_row(GetDlgItem(kModelList)) >= 0;
}

void CUiPrinterDriverPage::update_buttons() {
  set_buttons(both_selected() ? ui::PSWIZB_BACK | ui::PSWIZB_NEXT : ui::PSWIZB_BACK);
}

// Refills the models for the selected manufacturer. With no selection it returns early and leaves
// both the models and selectedManufacturer alone. The number stored with the row is passed along,
// or -1 if the row has none. Sorting is skipped once have_disk() has cleared sort_models_.
void CUiPrinterDriverPage::manufacturer_changed() {
  QWidget* list = GetDlgItem(kManufacturerList);
  const int row = selected_row(list);
  if (row < 0) return;
  selectedManufacturer = to_setup(ui::GetItemText(list, row, 0));
  const auto position = ui::GetItemData(list, row);
  data()->FillPrinterModelsList(selectedManufacturer, position ? static_cast<int32_t>(*position) : -1);
  if (sort_models_) sort(models_.list());
}

bool CUiPrinterDriverPage::OnSetActive() {
  // Done once per page, and before the first fill: the fill calls below name no widget, so the
  // setup object has to know the two lists by then.
  if (!initialised) {
    data()->ConvertPrinterInfFileToAscii();
    data()->InitializeControls(GetDlgItem(kManufacturerList), GetDlgItem(kModelList));
    initialised = 1;
  }
  // This runs at each return to the page, so the old rows are removed before the list is filled
  // again.
  ui::DeleteAllItems(GetDlgItem(kManufacturerList));
  data()->FillManufacturersList();
  sort(manufacturers_.list());
  SetDlgItemText(kSettingUpText,
                 ui::format_message(resources().string(IDS_SETTING_UP), {to_screen(data()->GetVisiblePortName())}));
  SetDlgItemText(kDriverInstruction, resources().string(IDS_CHOOSE_DRIVER));
  // Preselection needs the filled list, so it comes after the fill and sort. Its result only
  // chooses the instruction and, when a printer was preselected, puts the focus on the models;
  // other results keep the general instruction set above.
  switch (data()->PreSelectPrinter()) {
    case kPreSelectInstalled:
      SetDlgItemText(kDriverInstruction, resources().string(IDS_PRESELECT_INSTALLED));
      GotoDlgCtrl(kModelList);
      break;
    case kPreSelect1284:
      SetDlgItemText(kDriverInstruction, resources().string(IDS_PRESELECT_DETECTED));
      GotoDlgCtrl(kModelList);
      break;
    case kPreSelectNotFound:
      SetDlgItemText(kDriverInstruction, resources().string(IDS_PRESELECT_HAVE_DISK));
      break;
    default:
      break;
  }
  // Comes last so that Next reflects a selection made by the preselection.
  update_buttons();
  return ui::PropertyPage::OnSetActive();
}

void CUiPrinterDriverPage::have_disk() {
  if (data()->UseHaveDisk() != kHaveDiskUsed) return;
  // The models keep the order of the manufacturer's INF file.
  sort_models_ = false;
  data()->FillManufacturersList();
  sort(manufacturers_.list());
  // Selected after sorting, so row 0 is the first name in alphabetical order.
  ui::SetCurSel(GetDlgItem(kManufacturerList), 0);
  update_buttons();
}

// Stores the chosen driver and picks the next page. A driver not yet installed, or one taken from
// the installed printers entry, skips the replace page. An installed driver chosen under an
// ordinary manufacturer leads to the replace page, or in automatic mode is marked for replacement
// without asking. For example, an installed model picked by hand outside automatic mode sets the
// replace flag and returns 0.
int CUiPrinterDriverPage::OnWizardNext() {
  QWidget* models = GetDlgItem(kModelList);
  const int row = selected_row(models);
  // Checked again here because the rows are read below and -1 is no valid row.
  if (row < 0 || selected_row(GetDlgItem(kManufacturerList)) < 0) return -1;
  CAddPrinterData& d = *data();
  const std::string model = to_setup(ui::GetItemText(models, row, 0));
  const auto section = ui::GetItemData(models, row);
  d.SetSelectedManufacturer(selectedManufacturer);
  d.SetSelectedModel(model);
  d.SetSelectedModelDriverSection(section ? static_cast<int>(static_cast<int32_t>(*section)) : -1);
  // The answer is kept as a flag, which the replace page reads later to choose its own next page.
  d.SetShowDOSPrintingPage(d.DoWeShowDOSPrintingPage() ? 1 : 0);
  const int after = d.GetShowDOSPrintingPage() ? kDosPrintingPage : kPrinterNamePage;
  const bool installed_entry = CAddPrinterData::IsItAnInstalledPrintersType(selectedManufacturer) != 0;
  if (!d.IsPrinterDriverInstalled(model)) {
    // An entry of the installed list whose driver is not installed contradicts itself, so the user
    // is told and stays on the page.
    if (installed_entry) {
      ui::messages().Show(resources(), IDS_INSTALLED_LIST_ERROR, ui::MB_OK | ui::MB_ICONERROR);
      return -1;
    }
    d.SetShowReplaceDriverPage(0);
    return after;
  }
  if (installed_entry) {
    // In automatic mode the choice needs a confirmation; any answer but Yes keeps the user here.
    // Outside it the && stops early and no message appears.
    if (sheet().automaticMode &&
        ui::messages().Show(resources().string(IDS_INSTALLED_PRINTERS_CAUTION), resources().string(IDS_CAUTION),
                            ui::MB_YESNO | ui::MB_ICONWARNING) != ui::IDYES)
      return -1;
    d.SetShowReplaceDriverPage(0);
    return after;
  }
  if (!sheet().automaticMode) {
    d.SetShowReplaceDriverPage(1);
    return 0;
  }
  // The package must carry the driver, so it is installed again here.
  d.SetReplaceDriver(1);
  return after;
}

// --- replace-driver page ------------------------------------------------------

CUiReplaceDriverPage::CUiReplaceDriverPage(CJastelSheet& sheet) : CUiBasePage(sheet, kReplaceDriverPage) {}

bool CUiReplaceDriverPage::OnSetActive() {
  SetDlgItemText(kReplaceModelText, to_screen(data()->GetSelectedModel()));
  CheckRadioButton(kRadioKeepDriver, kRadioReplaceDriver,
                   data()->GetReplaceDriver() ? kRadioReplaceDriver : kRadioKeepDriver);
  set_buttons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  return ui::PropertyPage::OnSetActive();
}

// Called for both Next and Back, so the choice is still there when the page is shown again.
void CUiReplaceDriverPage::store() { data()->SetReplaceDriver(IsDlgButtonChecked(kRadioReplaceDriver) ? 1 : 0); }

int CUiReplaceDriverPage::OnWizardNext() {
  store();
  // Uses the flag the driver page stored in its OnWizardNext() and does not ask the engine again.
  return data()->GetShowDOSPrintingPage() == 1 ? kDosPrintingPage : kPrinterNamePage;
}

int CUiReplaceDriverPage::OnWizardBack() {
  store();
  return kDriverPage;
}

// --- MS-DOS printing page -----------------------------------------------------

CUiDosPrintingPage::CUiDosPrintingPage(CJastelSheet& sheet) : CUiBasePage(sheet, kDosPrintingPage) {}

bool CUiDosPrintingPage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  MapCommand(kRadioDosYes, ui::Notify::Clicked, [this] { yes_clicked(); });
  MapCommand(kRadioDosNo, ui::Notify::Clicked, [this] { EnableDlgItem(kCaptureButton, false); });
  MapCommand(kCaptureButton, ui::Notify::Clicked, [this] { data()->CapturePrinterPort(widget()); });
  return true;
}

bool CUiDosPrintingPage::OnSetActive() {
  set_buttons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  // Yes needs both an empty password share and a stored Yes. With a password share the page
  // therefore opens at No, even if the user had accepted the warning and chosen Yes before.
  const bool yes = data()->GetPasswordShare().empty() && data()->GetPrintFromDOS();
  CheckRadioButton(kRadioDosYes, kRadioDosNo, yes ? kRadioDosYes : kRadioDosNo);
  EnableDlgItem(kCaptureButton, yes);
  // The capture button and explanation are hidden only the first time the page opens at No. Once
  // yes_clicked() has shown them they stay visible, and a later No merely disables the button.
  if (!yes && !explanationHidden) {
    ShowDlgItem(kCaptureButton, false);
    ShowDlgItem(kDosExplanation, false);
    explanationHidden = 1;
  }
  return ui::PropertyPage::OnSetActive();
}

void CUiDosPrintingPage::yes_clicked() {
  // A captured port shows its remote path, password share included.
  if (!data()->GetPasswordShare().empty() &&
      ui::messages().Show(resources(), IDS_CAPTURE_PASSWORD, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) {
    // The click has already moved the mark to Yes, so a refusal must set it back to No.
    CheckRadioButton(kRadioDosYes, kRadioDosNo, kRadioDosNo);
    EnableDlgItem(kCaptureButton, false);
    return;
  }
  ShowDlgItem(kCaptureButton, true);
  ShowDlgItem(kDosExplanation, true);
  EnableDlgItem(kCaptureButton, true);
}

void CUiDosPrintingPage::store() { data()->SetPrintFromDOS(IsDlgButtonChecked(kRadioDosYes) ? 1 : 0); }

int CUiDosPrintingPage::OnWizardNext() {
  store();
  return kPrinterNamePage;
}

int CUiDosPrintingPage::OnWizardBack() {
  store();
  // The replace page is revisited only if the driver page had turned it on.
  return data()->GetShowReplaceDriverPage() ? kReplaceDriverPage : kDriverPage;
}

// --- printer name page --------------------------------------------------------

CUiPrinterNamePage::CUiPrinterNamePage(CJastelSheet& sheet) : CUiBasePage(sheet, kPrinterNamePage) {}

bool CUiPrinterNamePage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  if (QWidget* reset_button = GetDlgItem(kResetButton)) {
    reset_button->setToolTip(resources().qstring(IDS_RESET_TIP));
    // The duration is in milliseconds, so the tip stays for ten seconds.
    reset_button->setToolTipDuration(10000);
  }
  MapCommand(kPrinterNameEdit, ui::Notify::Changed, [this] { update_buttons(); });
  MapCommand(kResetButton, ui::Notify::Clicked, [this] { reset(); });
  return true;
}

// The name in the form the setup object takes, without blanks at either end: "  Laser  " gives
// "Laser". A name of blanks alone counts as empty and keeps Next disabled.
std::string CUiPrinterNamePage::typed_name() const {
  return to_setup(std::string(text::trim(GetDlgItemText(kPrinterNameEdit))));
}

void CUiPrinterNamePage::update_buttons() {
  set_buttons(typed_name().empty() ? ui::PSWIZB_BACK : ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
}

bool CUiPrinterNamePage::OnSetActive() {
  CAddPrinterData& d = *data();
  CheckRadioButton(kRadioDefaultYes, kRadioDefaultNo, d.GetDefaultPrinter() ? kRadioDefaultYes : kRadioDefaultNo);
  set_buttons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  if (auto* edit = item<QLineEdit>(kPrinterNameEdit)) edit->setMaxLength(CAddPrinterData::GetMaxPrinterNameLength());
  const std::string base = d.GetBaseName();
  const std::string shown = d.GetValidPrinterName(base);
  SetDlgItemText(kPrinterNameEdit, to_screen(shown));
  const std::string reset_base = d.GetResetName();
  // Reset offers a name derived from the reset base, which can differ from the name shown. With
  // base "Office" and reset base "Laser", the edit shows the valid form of "Office" and resetName
  // holds that of "Laser"; with equal bases the name already worked out is reused.
  resetName = base != reset_base ? d.GetValidPrinterName(reset_base) : shown;
  update_buttons();
  return ui::PropertyPage::OnSetActive();
}

void CUiPrinterNamePage::select_name() {
  GotoDlgCtrl(kPrinterNameEdit);
  if (auto* edit = item<QLineEdit>(kPrinterNameEdit)) edit->selectAll();
}

void CUiPrinterNamePage::reset() {
  // Forgets the user's own name as well as replacing the text, since store() records nothing as a
  // user name when the text equals resetName.
  data()->SetUserName("");
  SetDlgItemText(kPrinterNameEdit, to_screen(resetName));
  update_buttons();
  select_name();
}

void CUiPrinterNamePage::store(const std::string& name) {
  data()->SetDefaultPrinter(IsDlgButtonChecked(kRadioDefaultYes) ? 1 : 0);
  // Only a name differing from the reset name by more than case counts as the user's own. With
  // resetName "Laser", typing "LASER" sets the printer name but not the user name.
  if (!text::equal_nocase(name, resetName)) data()->SetUserName(name);
  data()->SetPrinterName(name);
}

int CUiPrinterNamePage::OnWizardNext() {
  const std::string name = typed_name();
  // Stored before the check, so the default printer choice is kept even if the name is refused.
  data()->SetDefaultPrinter(IsDlgButtonChecked(kRadioDefaultYes) ? 1 : 0);
  if (data()->ValidatePrinterName(name) != kNameValid) {
    // The engine has said why.
    select_name();
    return -1;
  }
  store(name);
  return kTestPage;
}

int CUiPrinterNamePage::OnWizardBack() {
  // Going back stores the text without the validation OnWizardNext() makes; the name is checked
  // when the user comes forward again.
  store(typed_name());
  if (data()->DoWeShowDOSPrintingPage()) return kDosPrintingPage;
  return data()->GetShowReplaceDriverPage() ? kReplaceDriverPage : kDriverPage;
}

// --- test page ----------------------------------------------------------------

CUiTestPage::CUiTestPage(CJastelSheet& sheet) : CUiBasePage(sheet, kTestPage) {}

bool CUiTestPage::OnSetActive() {
  CheckRadioButton(kRadioTestYes, kRadioTestNo, data()->GetPrintTestPage() ? kRadioTestYes : kRadioTestNo);
  // In automatic mode the setup program page still follows, so the button is Next; otherwise this
  // is the last page and it shows Finish.
  set_buttons(sheet().automaticMode ? ui::PSWIZB_BACK | ui::PSWIZB_NEXT : ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
  return ui::PropertyPage::OnSetActive();
}

void CUiTestPage::store() { data()->SetPrintTestPage(IsDlgButtonChecked(kRadioTestYes) ? 1 : 0); }

// Gives the setup object what it needs for the test page. It is shared by Next and Finish and must
// run before InstallPrinter(). The resource texts are converted to the setup object's encoding
// first.
void CUiTestPage::hand_over() {
  store();
  data()->SetTestPageTitle(to_setup(resources().string(IDS_TEST_PAGE_TITLE)));
  data()->SetBrellocName(to_setup(resources().string(IDS_PRINT_SERVER_NAME)));
  data()->SetTestPageBitmapInfo(&test_page_image(), test_page_dib().data());
}

int CUiTestPage::OnWizardBack() {
  store();
  return kPrinterNamePage;
}

int CUiTestPage::OnWizardNext() {
  hand_over();
  return kSetupProgramPage;
}

bool CUiTestPage::OnWizardFinish() {
  hand_over();
  // Only the Finish path installs from here; OnWizardNext() does the same handing over and moves
  // on to the setup program page.
  data()->InstallPrinter(0, widget());
  return true;
}

}  // namespace jastel
