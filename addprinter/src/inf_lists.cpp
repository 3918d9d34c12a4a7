// The manufacturer and model lists of the driver page, read from the
// Windows printer INF files (or a manufacturer's own), with the
// "(Installed Printers)" entry and the preselection.
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTreeWidget>

#include "inf_text.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "quenlin.h"
#include "resources.h"
#include "spool.h"

namespace ui = platform::ui;
namespace text = platform::text;
using namespace quenlin;

namespace {

// Looks the name up without regard to case, and falls back to the plain joined path when nothing
// matches, so the caller finds out when it opens the file.
std::string inf_path(const std::string& name) {
  const auto dir = platform::paths::inf_dir();
  if (auto found = platform::paths::find_nocase(dir, name)) return found->string();
  return (dir / name).string();
}

// The manufacturer files of each version, in order.
std::vector<std::string> manufacturer_files(tagWhichOS os) {
  switch (os) {
    case kOsWin95: return {"msprint.inf", "msprint2.inf"};
    case kOsWin98:
    case kOsWinME: return {"msprint.inf", "msprint2.inf", "msprint3.inf", "msprint4.inf"};
    case kOsNT40: return {"ntprint.inf"};
    case kOsWin2000: return {"AnsiNtprint.inf"};
    default: return {};
  }
}

// Windows 95 splits its models over two files by first letter: "HP" goes to msprint.inf, "Lexmark"
// to msprint2.inf. An empty name counts as 0 and takes msprint.inf. The argument can be a section
// name, as FillPrinterModelsList passes that when it has one.
std::vector<std::string> model_files(tagWhichOS os, const std::string& manufacturer) {
  if (os == kOsWin95) {
    const unsigned char first = manufacturer.empty() ? 0 : static_cast<unsigned char>(manufacturer[0]);
    return {first > 'K' ? "msprint2.inf" : "msprint.inf"};
  }
  return manufacturer_files(os);
}

QAbstractItemView* view_of(QWidget* w) { return dynamic_cast<QAbstractItemView*>(w); }

int text_width(QWidget* list, const std::string& s) {
  return QFontMetrics(list->font()).horizontalAdvance(QString::fromStdString(text::to_utf8(s)));
}

int client_width(QWidget* list) {
  if (auto* v = view_of(list)) return v->viewport()->width();
  return list->width();
}

void set_column(QWidget* list, int width) {
  if (auto* t = dynamic_cast<QTreeWidget*>(list)) t->setColumnWidth(0, width);
}

// A maximum above 0 means that the rows do not all fit, so this depends on the rows already being
// in the list.
bool has_vertical_scroll(QWidget* list) {
  auto* v = view_of(list);
  return v && v->verticalScrollBar() && v->verticalScrollBar()->maximum() > 0;
}

// The item of the first of the names that the list holds; -1 for none.
int first_item_of(QWidget* list, const std::list<std::string>& names) {
  for (const auto& n : names)
    if (int i = ui::FindStringExact(list, text::to_utf8(n)); i >= 0) return i;
  return -1;
}

void select_item(QWidget* list, int index) {
  ui::SetCurSel(list, index);
  if (auto* v = view_of(list); v && v->model() && index >= 0)
    v->scrollTo(v->model()->index(index, 0));
}

}  // namespace

int CAddPrinterData::IsItAnInstalledPrintersType(const std::string& t) {
  return text::equal_nocase(t, str(52)) ? 1 : 0;
}

void CAddPrinterData::InitializeControls(QWidget* manufacturers, QWidget* models) {
  m_ManuList = manufacturers;
  m_ModelList = models;
  m_ManuClientWidth = manufacturers ? client_width(manufacturers) : 0;
  m_ModelClientWidth = models ? client_width(models) : 0;
}

// Widens the column when a text does not fit, with 12 pixels to spare: at column 200, a text of
// 210 gives 222. The widest text is tracked even when the column stays as it is, because
// fit_scrollbar needs it.
void CAddPrinterData::fit(QWidget* list, int& col, int& widest, const std::string& t) {
  const int w = text_width(list, t);
  if (w > col) {
    col = w + 12;
    set_column(list, col);
  }
  widest = std::max(widest, w);
}

// Makes room for the vertical scroll bar. With a client width of 200 and a bar of 16, a widest
// text of 150 gives column 184, while 180 gives 192 so that the text is not cut. A column already
// wider than the client area is left alone. Call it after the last row is added.
void CAddPrinterData::fit_scrollbar(QWidget* list, int client, int& col, int widest) {
  if (!has_vertical_scroll(list) || col > client) return;
  col = widest < client - m_ScrollBarWidth - 12 ? client - m_ScrollBarWidth : widest + 12;
  set_column(list, col);
}

void CAddPrinterData::AdjustManuListColWidth(const std::string& t) { fit(m_ManuList, m_ManuColWidth, m_ManuWidest, t); }
void CAddPrinterData::AdjustModelsListColWidth(const std::string& t) {
  fit(m_ModelList, m_ModelColWidth, m_ModelWidest, t);
}
void CAddPrinterData::AdjustManuListWithScrollbar() {
  fit_scrollbar(m_ManuList, m_ManuClientWidth, m_ManuColWidth, m_ManuWidest);
}
void CAddPrinterData::AdjustModelsListWithScrollbar() {
  fit_scrollbar(m_ModelList, m_ModelClientWidth, m_ModelColWidth, m_ModelWidest);
}

// Returns a new list that the caller releases with FreeManufacturersList. Each entry's section is
// an index into sections, or -1 when its line names none. Sections are appended, so the caller
// passes an empty vector.
std::vector<CAddPrinterData::ManufacturerEntry>* CAddPrinterData::GetManufacturersList(
    std::vector<std::string>& sections) {
  auto* out = new std::vector<ManufacturerEntry>;
  auto read = [&](InfText& f) {
    std::vector<ManufacturerLine> lines;
    const bool more = get_manufacturers(f, lines);
    for (auto& l : lines) {
      ManufacturerEntry e{l.name, -1};
      if (l.section) {
        sections.push_back(*l.section);
        e.section = static_cast<int>(sections.size() - 1);
      }
      out->push_back(std::move(e));
    }
    return more;
  };
  // Custom mode reads every usable file and adds no installed printers entry. The result that ends
  // the chain for the Windows files is ignored here.
  if (m_CustomInfMode) {
    for (const auto& inf : m_CustomInfs) {
      if (!inf.usable) continue;
      InfText f;
      if (f.open(m_HaveDiskFolder + "/" + inf.name)) read(f);
    }
    return out;
  }
  for (const auto& name : manufacturer_files(m_WhichOS)) {
    InfText f;
    if (!f.open(inf_path(name))) break;
    // A [Manufacturer] section that runs to the end of the file ends the chain.
    if (!read(f)) break;
  }
  if (m_WhichOS != kOsOther) out->push_back({str(52), -1});
  return out;
}

void CAddPrinterData::FreeManufacturersList(std::vector<ManufacturerEntry>* list) { delete list; }
void CAddPrinterData::FreeStringList(std::vector<std::string>* list) { delete list; }

// Fills names and sections in step, so entry i of one belongs to entry i of the other. The
// manufacturer may be a section name or the installed printers entry, and the caller releases the
// result with FreeStringList.
std::vector<std::string>* CAddPrinterData::GetPrinterModelsList(const std::string& manufacturer,
                                                                std::vector<std::string>& sections) {
  auto* out = new std::vector<std::string>;
  auto read = [&](InfText& f) {
    std::vector<ModelLine> lines;
    get_printers(f, manufacturer, lines);
    for (auto& l : lines) {
      out->push_back(l.name);
      sections.push_back(l.install_section);
    }
  };
  if (m_CustomInfMode) {
    for (const auto& inf : m_CustomInfs) {
      if (!inf.usable) continue;
      InfText f;
      if (f.open(m_HaveDiskFolder + "/" + inf.name)) read(f);
    }
    return out;
  }
  if (IsItAnInstalledPrintersType(manufacturer)) {
    // Lists driver names, not printer names. Two printers sharing a driver give the same name
    // twice, which FillPrinterModelsList reduces to one row. The empty sections keep both vectors
    // the same length.
    for (const auto& p : spool::printers()) {
      out->push_back(p.driver);
      sections.emplace_back();
    }
    return out;
  }
  for (const auto& name : model_files(m_WhichOS, manufacturer)) {
    InfText f;
    // A file that cannot be opened is skipped and the next one tried, unlike the manufacturer
    // chain, which stops there.
    if (f.open(inf_path(name))) read(f);
  }
  return out;
}

// Clears the models first, since they belong to a manufacturer row that is about to go. Rows carry
// an index into m_ManuSections, so that vector must stay unchanged until the next fill.
void CAddPrinterData::FillManufacturersList() {
  ui::WaitCursor wait;
  if (m_ModelList) ui::DeleteAllItems(m_ModelList);
  if (!m_ManuList) return;
  ui::DeleteAllItems(m_ManuList);
  m_ManuColWidth = m_ManuClientWidth;
  m_ManuWidest = 0;
  set_column(m_ManuList, m_ManuColWidth);
  m_ManuSections.clear();
  m_ManuSections.reserve(10);
  std::vector<ManufacturerEntry>* list = GetManufacturersList(m_ManuSections);
  for (const auto& e : *list) {
    // The first entry of a name wins. The section of a skipped duplicate stays in m_ManuSections,
    // which keeps the other indexes valid.
    if (ui::FindStringExact(m_ManuList, text::to_utf8(e.name)) >= 0) continue;
    const int i = ui::InsertItem(m_ManuList, ui::GetCount(m_ManuList), text::to_utf8(e.name));
    ui::SetItemData(m_ManuList, i, static_cast<uint32_t>(e.section));
    AdjustManuListColWidth(e.name);
  }
  AdjustManuListWithScrollbar();
  FreeManufacturersList(list);
}

// Position is an index into m_ManuSections. If it is out of range or its section is empty, the
// manufacturer name itself is looked up, which is how the installed printers entry with its -1
// gets through.
void CAddPrinterData::FillPrinterModelsList(const std::string& manufacturer, int position) {
  ui::WaitCursor wait;
  if (!m_ModelList) return;
  // Holds back repainting while rows are added. It must be enabled again before leaving, so take
  // care when adding an early return below.
  m_ModelList->setUpdatesEnabled(false);
  ui::DeleteAllItems(m_ModelList);
  m_ModelColWidth = m_ModelClientWidth;
  m_ModelWidest = 0;
  set_column(m_ModelList, m_ModelColWidth);
  m_ModelSections.clear();
  std::string what = manufacturer;
  if (position >= 0 && static_cast<size_t>(position) < m_ManuSections.size() &&
      !m_ManuSections[static_cast<size_t>(position)].empty())
    what = m_ManuSections[static_cast<size_t>(position)];
  std::vector<std::string> sections;
  std::vector<std::string>* names = GetPrinterModelsList(what, sections);
  for (size_t i = 0; i < names->size(); ++i) {
    const std::string& n = (*names)[i];
    if (ui::FindStringExact(m_ModelList, text::to_utf8(n)) >= 0) continue;
    // Stored only for names that get a row, so the item data indexes this filtered vector and not
    // the one returned by GetPrinterModelsList.
    m_ModelSections.push_back(i < sections.size() ? sections[i] : std::string());
    const int item = ui::InsertItem(m_ModelList, ui::GetCount(m_ModelList), text::to_utf8(n));
    ui::SetItemData(m_ModelList, item, static_cast<uint32_t>(m_ModelSections.size() - 1));
    AdjustModelsListColWidth(n);
  }
  AdjustModelsListWithScrollbar();
  m_ModelList->setUpdatesEnabled(true);
  m_ModelList->update();
  FreeStringList(names);
}

// The installed pair takes precedence over the 1284 pair. If it is complete but not found in the
// lists, the result is kPreSelectNotFound and the 1284 pair is not tried.
t_PreSelectRC CAddPrinterData::PreSelectPrinter() {
  if (!m_InstalledManufacturer.empty() && !m_InstalledModel.empty())
    return PreSelectPrinter(m_InstalledManufacturer, m_InstalledModel) ? kPreSelectInstalled : kPreSelectNotFound;
  if (!m_1284Manufacturer.empty() && !m_1284Model.empty())
    return PreSelectPrinter(m_1284Manufacturer, m_1284Model) ? kPreSelect1284 : kPreSelectNotFound;
  return kPreSelectNone;
}

// Returns 1 only when both a manufacturer and a model were selected. A 0 can still leave the
// manufacturer selected, when just the model was missing.
int CAddPrinterData::PreSelectPrinter(const std::string& manufacturer_in, const std::string& model_in) {
  if (!m_ManuList) return 0;
  std::string manufacturer = trim(manufacturer_in);
  std::string model = trim(model_in);
  // Outside mass install, a driver already in use by a printer is preferred: the first alternate
  // name that matches one redirects the search to the installed printers entry.
  if (!m_MassInstallMode) {
    std::list<std::string>* names = GetAlternateModelNames(manufacturer, model, 1);
    const auto installed = spool::printers();
    for (const auto& n : *names) {
      const bool used = std::any_of(installed.begin(), installed.end(),
                                    [&](const spool::Printer& p) { return text::equal_nocase(p.driver, n); });
      if (used) {
        manufacturer = str(52);
        model = n;
        break;
      }
    }
    FreeAlternateModelNames(names);
  }
  int manu = ui::FindStringExact(m_ManuList, text::to_utf8(manufacturer));
  if (manu < 0) {
    std::list<std::string>* alt = GetAlternateManufacturerNames(manufacturer);
    manu = first_item_of(m_ManuList, *alt);
    FreeAlternateManufacturerNames(alt);
  }
  if (manu < 0) return 0;
  // The model search below works on what the model list holds after this selection; this method
  // does not fill that list itself.
  select_item(m_ManuList, manu);
  if (!m_ModelList) return 0;
  int item = ui::FindStringExact(m_ModelList, text::to_utf8(model));
  if (item < 0) {
    // Uses the original arguments, because manufacturer and model may by now hold the installed
    // printers entry and a driver name.
    std::list<std::string>* alt = GetAlternateModelNames(manufacturer_in, model_in, 0);
    item = first_item_of(m_ModelList, *alt);
    FreeAlternateModelNames(alt);
  }
  if (item < 0) return 0;
  select_item(m_ModelList, item);
  return 1;
}
