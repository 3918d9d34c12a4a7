// Property pages, property sheets and wizards.
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "host_dialog.h"
#include "platform/ui.h"

namespace platform::ui {

namespace {

// Room around a sheet's page: its margins and the frame round the pages.
constexpr int kPageMargin = 8;
// A sheet page needs a margin and a frame on both sides of it: with the margin of 8 and a frame 1
// wide that is 2 * 8 + 2 * 1 = 18 in each direction. A wizard page gets none, matching the zero
// margins of make_holder.
QSize page_room(bool wizard, const QFrame* stack) {
  const int m = wizard ? 0 : 2 * kPageMargin + 2 * stack->frameWidth();
  return {m, m};
}

}  // namespace

// --- PropertyPage ----------------------------------------------------------

PropertyPage::PropertyPage(Module& module, int template_id, int caption_id)
    : DialogBase(module, template_id), caption_id_(caption_id) {}

// Page and sheet point at each other without the sheet owning the page, so whichever is destroyed
// first unhooks the other; here the page takes itself out of the list before its memory goes.
PropertyPage::~PropertyPage() {
  if (sheet_) sheet_->RemovePage(this);
}

bool PropertyPage::OnSetActive() { return true; }

// A false result keeps the user on the page: switch_to and apply_displayed both stop on it before
// anything else happens.
bool PropertyPage::OnKillActive() { return UpdateData(true); }

// The answer is true whatever OnOK did. A page that must be able to stop OK or Apply has to
// override this and return false.
bool PropertyPage::OnApply() {
  OnOK();
  return true;
}

void PropertyPage::OnReset() { OnCancel(); }

void PropertyPage::SetModified(bool changed) {
  modified_ = changed;
  if (sheet_) sheet_->update_buttons();
}

// A caption id wins over the template's own caption, and a missing template gives an empty title.
// InsertPage takes this text when the page is added; later changes go through SetPageTitle.
std::string PropertyPage::GetTitle() const {
  if (caption_id_ != 0) return GetModule().string(caption_id_);
  const DialogTemplate* t = GetModule().find_template(template_id());
  return t ? t->caption : std::string();
}

// --- PropertySheet ---------------------------------------------------------

PropertySheet::PropertySheet(Module& module, int caption_id, QWidget* parent, int select_page)
    : module_(module),
      parent_(parent),
      id_(caption_id),
      title_(module.string(caption_id)),
      select_page_(select_page) {}

PropertySheet::PropertySheet(Module& module, std::string caption, QWidget* parent,
                             int select_page)
    : module_(module), parent_(parent), id_(0), title_(std::move(caption)),
      select_page_(select_page) {}

// The pages are not deleted, but their windows are destroyed ahead of the dialog, and sheet_ is
// cleared so that a page outliving the sheet does not call back into it.
PropertySheet::~PropertySheet() {
  for (auto& e : pages_) {
    e.page->DestroyWindow();
    e.page->sheet_ = nullptr;
  }
  pages_.clear();
  if (dlg_) delete dlg_.data();
}

QWidget* PropertySheet::window() const { return dlg_; }

// Compares addresses without looking inside p, so it can also tell whether a page is still in the
// sheet after a handler has run and may have removed it. -1 means it is not.
int PropertySheet::index_of(const PropertyPage* p) const {
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].page == p) return static_cast<int>(i);
  }
  return -1;
}

int PropertySheet::index_of_template(int template_id) const {
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].page->template_id() == template_id) return static_cast<int>(i);
  }
  return -1;
}

PropertyPage* PropertySheet::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return pages_[index].page;
}

int PropertySheet::GetPageIndex(const PropertyPage* page) const { return index_of(page); }

PropertyPage* PropertySheet::GetActivePage() const { return active_; }

int PropertySheet::GetActiveIndex() const { return active_ ? index_of(active_) : -1; }

void PropertySheet::AddPage(PropertyPage* page) { InsertPage(GetPageCount(), page); }

// A null page or one already here is ignored, and a page held by another sheet is taken from it
// first. An index outside 0 to the page count appends.
void PropertySheet::InsertPage(int index, PropertyPage* page) {
  if (!page || index_of(page) >= 0) return;
  if (page->sheet_ && page->sheet_ != this) page->sheet_->RemovePage(page);
  if (index < 0 || index > GetPageCount()) index = GetPageCount();
  Entry e{page, page->GetTitle(), nullptr};
  page->sheet_ = this;
  // Once the dialog exists the page needs its holder and tab at once, though its window still
  // waits for activate. Before that there is nothing to do, because build makes holders for all
  // listed pages.
  if (stack_) {
    e.holder = make_holder();
    stack_->insertWidget(index, e.holder);
    if (tabs_) {
      // Inserting a tab can make the tab bar report a change of current tab, which on_tab would
      // take for a click. The old flag value is put back, not false, so an outer guard stays in
      // force.
      bool was = in_tab_change_;
      in_tab_change_ = true;
      tabs_->insertTab(index, QString::fromStdString(e.title));
      in_tab_change_ = was;
    }
    stack_->setMinimumSize(
        stack_->minimumSize().expandedTo(laid_out_size(*page, dlg_) + page_room(wizard_, stack_)));
  }
  pages_.insert(pages_.begin() + index, e);
  if (running_ && dlg_ && dlg_->isVisible()) fit();
  update_buttons();
}

void PropertySheet::detach(int index) {
  // The entry is copied because the erase destroys it, and it leaves the list before any widget is
  // touched, so index_of already answers -1 for the page.
  Entry e = pages_[index];
  pages_.erase(pages_.begin() + index);
  if (active_ == e.page) active_ = nullptr;
  e.page->sheet_ = nullptr;
  // The page may be removing itself from one of its own handlers: its
  // controls go at once (GetDlgItem answers null), the widgets a moment later.
  e.page->items_.clear();
  if (QWidget* w = e.page->widget()) {
    e.page->SetWidget(nullptr);
    w->hide();
    w->deleteLater();
  }
  if (e.holder) {
    if (stack_) stack_->removeWidget(e.holder);
    e.holder->hide();
    e.holder->deleteLater();
  }
  if (tabs_) {
    bool was = in_tab_change_;
    in_tab_change_ = true;
    tabs_->removeTab(index);
    in_tab_change_ = was;
  }
}

void PropertySheet::RemovePage(PropertyPage* page) {
  int i = index_of(page);
  if (i >= 0) RemovePage(i);
}

void PropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  bool was_active = pages_[index].page == active_;
  detach(index);
  // No successor is chosen if the sheet is not running, another page was active, or an activation
  // is under way; in that last case the loop in activate goes on to find a page itself.
  if (!running_ || !was_active || activating_ > 0) {
    if (active_) show(active_);
    return;
  }
  if (pages_.empty()) {
    EndDialog(IDCANCEL);
    return;
  }
  // The page that followed now has the removed index. Removing index 2 of 3 leaves two pages, so
  // next becomes min(2, 1) = 1. The search runs forward from there, then backward from the one
  // before.
  int next = std::min(index, GetPageCount() - 1);
  if (!activate(next, +1) && !activate(next - 1, -1) && pages_.empty()) EndDialog(IDCANCEL);
}

bool PropertySheet::ReplacePage(PropertyPage* old_page, PropertyPage* new_page) {
  int i = index_of(old_page);
  if (i < 0 || !new_page || index_of(new_page) >= 0) return false;
  bool was_active = old_page == active_;
  // The swap is completed with activating_ raised, and the new page is activated only afterwards,
  // if the old one was active in a running sheet. The return value reports the swap alone.
  ++activating_;
  detach(i);
  InsertPage(i, new_page);
  --activating_;
  if (running_ && was_active) activate(i, +1);
  return true;
}

// Brings the stack, the tab bar and the window title into line with a page. It neither changes
// active_ nor calls page handlers, so it also serves to restore the view after a refused switch.
void PropertySheet::show(PropertyPage* page) {
  int i = index_of(page);
  if (i < 0 || !stack_) return;
  if (pages_[i].holder) stack_->setCurrentWidget(pages_[i].holder);
  if (tabs_) {
    bool was = in_tab_change_;
    in_tab_change_ = true;
    tabs_->setCurrentIndex(i);
    in_tab_change_ = was;
  }
  if (dlg_) {
    // A wizard shows the page's title if it has one; a tabbed sheet, or a wizard page with an
    // empty title, shows the sheet's.
    std::string t = wizard_ && !pages_[i].title.empty() ? pages_[i].title : title_;
    dlg_->setWindowTitle(QString::fromStdString(t));
  }
}

// Activates the page at index, creating and initialising it on its first
// display. A page that refuses (OnSetActive false), cannot be built or
// removes itself is passed over in the direction of travel.
bool PropertySheet::activate(int index, int direction) {
  int step = direction < 0 ? -1 : 1;
  // A counter rather than a flag, since a page handler may start another activation inside this
  // one; RemovePage must hold back until the outermost has finished.
  ++activating_;
  bool done = false;
  // The guard ends the search if handlers keep changing the pages. With three pages, starting at 1
  // and going forward, refusals by pages 1 and 2 bring index to 3, which ends the loop with done
  // false.
  for (int guard = 0; guard < 1000 && index >= 0 && index < GetPageCount(); ++guard) {
    Entry& e = pages_[index];
    PropertyPage* p = e.page;
    if (!p->is_created()) {
      if (!e.holder) {
        index += step;
        continue;
      }
      auto* w = new HostWidget(e.holder);
      if (!p->Build(w)) {
        delete w;
        index += step;
        continue;
      }
      e.holder->layout()->addWidget(w);
      p->OnInitDialog();
      // OnInitDialog may add or remove pages, so the position is looked up again and e must not be
      // used from here on. If page 2 removed itself, index 2 is already the next page going
      // forward; going back, it drops to 1.
      int now = index_of(p);
      if (now < 0) {
        if (step < 0) --index;  // the page after it has moved into its place
        continue;
      }
      index = now;
    }
    PropertyPage* previous = active_;
    // Set before OnSetActive so that the handler finds its own page active, for instance when it
    // asks the sheet for GetActivePage.
    active_ = p;
    show(p);
    bool ok = p->OnSetActive();
    int now = index_of(p);
    if (now < 0) {
      if (previous && index_of(previous) >= 0) active_ = previous;
      if (step < 0) --index;
      continue;
    }
    if (!ok) {
      // After a refusal the page active before comes back, if it is still in the sheet. The step
      // starts from now, because the handler may have shifted the pages.
      active_ = previous && index_of(previous) >= 0 ? previous : nullptr;
      index = now + step;
      continue;
    }
    done = true;
    break;
  }
  --activating_;
  // Pages that refused were already brought to the front, so the view is set back to the one that
  // is active in the end.
  if (active_) show(active_);
  update_buttons();
  return done;
}

// The old page must agree to be left before the new one is tried. If no page accepts, the old one
// becomes active again without another OnSetActive. Asking for the page already active succeeds
// without running handlers.
bool PropertySheet::switch_to(int index, int direction) {
  if (index < 0 || index >= GetPageCount()) return false;
  if (active_ && index_of(active_) == index) return true;
  PropertyPage* old = active_;
  if (old && !old->OnKillActive()) {
    if (index_of(old) >= 0) show(old);
    return false;
  }
  if (activate(index, direction)) return true;
  if (old && index_of(old) >= 0) {
    active_ = old;
    show(old);
  }
  return false;
}

// Before the sheet runs this only stores the starting page for DoModal, and no handler is called.
// The overload taking a page passes -1 for one not in the sheet, which is refused either way.
bool PropertySheet::SetActivePage(int index) {
  if (!running_) {
    if (index < 0 || index >= GetPageCount()) return false;
    select_page_ = index;
    return true;
  }
  return switch_to(index, 0);
}

bool PropertySheet::SetActivePage(PropertyPage* page) { return SetActivePage(index_of(page)); }

void PropertySheet::SetTitle(const std::string& title) {
  title_ = title;
  if (active_) show(active_);
  else if (dlg_) dlg_->setWindowTitle(QString::fromStdString(title_));
}

void PropertySheet::SetPageTitle(PropertyPage* page, const std::string& title) {
  int i = index_of(page);
  if (i < 0) return;
  pages_[i].title = title;
  if (tabs_) tabs_->setTabText(i, QString::fromStdString(title));
  if (dlg_ && dlg_->isVisible()) fit();  // the longer title's tab may need more room
  if (page == active_) show(page);
}

std::string PropertySheet::GetPageTitle(const PropertyPage* page) const {
  int i = index_of(page);
  return i < 0 ? std::string() : pages_[i].title;
}

void PropertySheet::SetWizardMode() { wizard_ = true; }

void PropertySheet::SetWizardButtons(unsigned flags) {
  wizard_buttons_ = flags;
  update_buttons();
}

void PropertySheet::update_buttons() {
  if (buttons_.empty()) return;
  auto set = [this](int b, bool visible, bool enabled) {
    auto it = buttons_.find(b);
    if (it == buttons_.end()) return;
    it->second->setVisible(visible);
    it->second->setEnabled(enabled);
  };
  if (wizard_) {
    // Finish takes the place of Next under either flag; with PSWIZB_DISABLEDFINISH alone it is
    // visible but greyed.
    bool finish = wizard_buttons_ & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
    set(PSBTN_BACK, true, wizard_buttons_ & PSWIZB_BACK);
    set(PSBTN_NEXT, !finish, wizard_buttons_ & PSWIZB_NEXT);
    set(PSBTN_FINISH, finish, wizard_buttons_ & PSWIZB_FINISH);
    return;
  }
  bool modified = false;
  for (auto& e : pages_) modified = modified || e.page->IsModified();
  set(PSBTN_APPLYNOW, show_apply_, modified);
}

// isHidden asks whether the button itself was hidden, so the answer also holds before the dialog
// is on screen, when isVisible would be false.
bool PropertySheet::IsButtonEnabled(int psbtn) const {
  auto it = buttons_.find(psbtn);
  return it != buttons_.end() && !it->second->isHidden() && it->second->isEnabled();
}

bool PropertySheet::PressButton(int psbtn) {
  if (!IsButtonEnabled(psbtn)) return false;
  // The check above has established that the id is in the map, so the lookup does not create a
  // null entry. The click runs the same handler as the user's would.
  buttons_[psbtn]->click();
  return true;
}

// Takes the size of the largest page and keeps it from page to page; only a
// page added while the sheet runs can make it larger.
void PropertySheet::fit() {
  auto* dlg = static_cast<HostDialog*>(dlg_.data());
  if (!dlg) return;
  const bool was = dlg->keeps_size;
  dlg->keeps_size = false;
  // Layout requests still waiting are delivered first, so that the size hints below reflect tabs
  // and pages just added.
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (dlg->layout()) dlg->layout()->activate();
  QSize size = dlg->sizeHint().expandedTo(dlg->minimumSizeHint());
  // A dialog on screen does not shrink: a hint of 400 by 300 against a current 420 by 280 gives
  // 420 by 300.
  if (dlg->isVisible()) size = size.expandedTo(dlg->size());
  dlg->setFixedSize(size);
  dlg->keeps_size = was;
}

// The size a page's template lays out to in the sheet's font.
QSize PropertySheet::laid_out_size(const PropertyPage& page, QWidget* dlg) {
  DialogBase probe(page.GetModule(), page.template_id());
  auto* w = new HostWidget(nullptr);  // the probe deletes it
  // The font is set before Build so that the copy is laid out with the text sizes of the sheet. If
  // Build fails, the empty size returned has no effect on the largest size in build.
  w->setFont(dlg->font());
  if (!probe.Build(w)) {
    delete w;
    return {};
  }
  if (QLayout* l = w->layout()) l->activate();
  return w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
}

// The place in the sheet where a page's window goes when first shown.
QWidget* PropertySheet::make_holder() const {
  auto* holder = new QWidget;
  auto* l = new QVBoxLayout(holder);
  int m = wizard_ ? 0 : kPageMargin;
  l->setContentsMargins(m, m, m, m);
  return holder;
}

void PropertySheet::build() {
  auto* dlg = new HostDialog(parent_);
  dlg->keeps_size = true;
  dlg_ = dlg;
  dlg->on_reject = [this] { on_cancel(); };
  dlg->setWindowTitle(QString::fromStdString(title_));
  auto* root = new QVBoxLayout(dlg);
  if (!wizard_) {
    tabs_ = new QTabBar(dlg);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(true);
    // Every tab stays in view: the sheet is as wide as its tabs.
    tabs_->setUsesScrollButtons(false);
    tabs_->setElideMode(Qt::ElideNone);
    root->addWidget(tabs_);
    QObject::connect(tabs_, &QTabBar::currentChanged, [this](int i) { on_tab(i); });
  }
  stack_ = new QStackedWidget(dlg);
  if (!wizard_) stack_->setFrameShape(QFrame::StyledPanel);
  // As large as the largest page as laid out, from the start: pages are
  // built when first shown, so each is measured on a copy thrown away, and
  // the sheet does not change size from page to page.
  QSize largest;
  // Width and height are taken separately: pages of 300 by 200 and 250 by 260 give 300 by 260, to
  // which page_room is added.
  for (const auto& e : pages_) largest = largest.expandedTo(laid_out_size(*e.page, dlg));
  stack_->setMinimumSize(largest + page_room(wizard_, stack_));
  root->addWidget(stack_, 1);
  for (size_t i = 0; i < pages_.size(); ++i) {
    auto& e = pages_[i];
    e.holder = make_holder();
    stack_->addWidget(e.holder);
    if (tabs_) {
      // The change signal is already connected, and the first tab added becomes current and emits
      // it, before any page may be activated.
      in_tab_change_ = true;
      tabs_->addTab(QString::fromStdString(e.title));
      in_tab_change_ = false;
    }
  }
  if (wizard_) {
    auto* line = new QFrame(dlg);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
  }
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto add = [&](int b, const char* text, void (PropertySheet::*fn)()) {
    auto* btn = new QPushButton(QString::fromUtf8(text), dlg);
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would take Enter from the button made default below.
    btn->setAutoDefault(false);
    QObject::connect(btn, &QPushButton::clicked, [this, fn] { (this->*fn)(); });
    row->addWidget(btn);
    buttons_[b] = btn;
    return btn;
  };
  if (wizard_) {
    add(PSBTN_BACK, "< &Back", &PropertySheet::on_back);
    add(PSBTN_NEXT, "&Next >", &PropertySheet::on_next)->setDefault(true);
    add(PSBTN_FINISH, "Finish", &PropertySheet::on_finish);
    add(PSBTN_CANCEL, "Cancel", &PropertySheet::on_cancel);
  } else {
    add(PSBTN_OK, "OK", &PropertySheet::on_ok)->setDefault(true);
    add(PSBTN_CANCEL, "Cancel", &PropertySheet::on_cancel);
    if (show_apply_) add(PSBTN_APPLYNOW, "&Apply", &PropertySheet::on_apply);
  }
  if (show_help_) add(PSBTN_HELP, "Help", &PropertySheet::on_help);
  root->addLayout(row);
  update_buttons();
}

// Returns -1 if there is no application or the sheet is already open, otherwise the result given
// to EndDialog. OnInitDialog, a page or the driver may end the sheet early, so end_requested_ is
// tested before each stage; closing a dialog beforehand does not stop a later exec.
int PropertySheet::DoModal() {
  if (!ensure_application()) return -1;
  if (dlg_) return -1;  // already running
  build();
  running_ = true;
  end_requested_ = false;
  result_ = IDCANCEL;
  OnInitDialog();
  if (!end_requested_) {
    // With three pages a stored 5 becomes 2. With none the upper bound is held at 0, activation
    // fails and the sheet ends as cancelled.
    int start = std::clamp(select_page_, 0, std::max(0, GetPageCount() - 1));
    if (!activate(start, +1) && !activate(start - 1, -1)) EndDialog(IDCANCEL);
  }
  if (!end_requested_) fit();
  if (!end_requested_) driver().on_open(*this);
  if (!end_requested_) dlg_->exec();
  running_ = false;
  // The windows go but the pages and their titles stay listed, so DoModal can be called again.
  // Holders, buttons, tabs and stack belong to the dialog, so the pointers to them are dropped
  // before it is deleted.
  for (auto& e : pages_) {
    e.page->DestroyWindow();
    e.holder = nullptr;
  }
  active_ = nullptr;
  buttons_.clear();
  tabs_ = nullptr;
  stack_ = nullptr;
  delete dlg_.data();
  return result_;
}

void PropertySheet::EndDialog(int result) {
  result_ = result;
  end_requested_ = true;
  if (dlg_) dlg_->done(result);
}

void PropertySheet::on_tab(int index) {
  if (in_tab_change_) return;
  in_tab_change_ = true;
  int current = GetActiveIndex();
  // The tab bar has already moved when its signal arrives, so after a refusal it is moved back.
  // The flag stays set throughout to keep that from coming back here.
  if (!switch_to(index, 0) && tabs_ && current >= 0) tabs_->setCurrentIndex(GetActiveIndex());
  in_tab_change_ = false;
}

// OK and Apply: the active page must let itself be left; then every page
// displayed so far applies, in page order. A page that refuses is shown.
bool PropertySheet::apply_displayed() {
  if (active_ && !active_->OnKillActive()) return false;
  // Handlers may add or remove pages, so the loop walks a copy. index_of is asked before a page is
  // touched, and pages without a window are skipped, having nothing entered in them.
  std::vector<PropertyPage*> order;
  for (auto& e : pages_) order.push_back(e.page);
  for (PropertyPage* p : order) {
    if (index_of(p) < 0 || !p->is_created()) continue;
    if (!p->OnApply()) {
      // The refusing page is brought up with the sheet still open. Pages ahead of it have been
      // applied and stay so.
      if (index_of(p) >= 0) activate(index_of(p), 0);
      return false;
    }
    p->modified_ = false;
  }
  return true;
}

void PropertySheet::on_ok() {
  if (apply_displayed()) EndDialog(IDOK);
}

void PropertySheet::on_apply() {
  apply_displayed();
  update_buttons();
}

void PropertySheet::on_cancel() {
  // The active page can veto the cancel before any page is reset; after that, each page still
  // listed and created gets OnReset.
  if (active_ && !active_->OnQueryCancel()) return;
  std::vector<PropertyPage*> order;
  for (auto& e : pages_) order.push_back(e.page);
  for (PropertyPage* p : order) {
    if (index_of(p) >= 0 && p->is_created()) p->OnReset();
  }
  EndDialog(IDCANCEL);
}

void PropertySheet::on_back() {
  if (!active_) return;
  int index = index_of(active_);
  int r = active_->OnWizardBack();
  if (r == -1) return;
  // The handler's answer picks the target: -1 stays, 0 goes to the previous page, and another
  // value is the template id of the page wanted. From page 2, 0 leads to page 1; on the first page
  // it gives -1 and nothing happens.
  int target = r == 0 ? index - 1 : index_of_template(r);
  if (target < 0) return;
  switch_to(target, -1);
}

void PropertySheet::on_next() {
  if (!active_) return;
  int index = index_of(active_);
  int r = active_->OnWizardNext();
  if (r == -1) return;
  int target = r == 0 ? index + 1 : index_of_template(r);
  if (target < 0 || target >= GetPageCount()) return;
  switch_to(target, +1);
}

void PropertySheet::on_finish() {
  if (!active_) return;
  // Finishing depends on this handler alone; no OnKillActive or OnApply is called from here, so
  // the page must store its data in OnWizardFinish.
  if (!active_->OnWizardFinish()) return;
  EndDialog(ID_WIZFINISH);
}

void PropertySheet::on_help() {
  help().WinHelp(module_.help_file(), HELP_CONTEXT, active_ ? active_->help_context() : 0);
}

// --- Wizard ----------------------------------------------------------------

Wizard::Wizard(Module& module, int caption_id, QWidget* parent, int select_page)
    : PropertySheet(module, caption_id, parent, select_page) {
  // The mode must be set before build, which reads it to choose between tabs and the Back and Next
  // buttons.
  SetWizardMode();
}

Wizard::Wizard(Module& module, std::string caption, QWidget* parent, int select_page)
    : PropertySheet(module, std::move(caption), parent, select_page) {
  SetWizardMode();
}

}  // namespace platform::ui
