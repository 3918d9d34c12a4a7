// The validating edit and combo-box classes.
#include <QComboBox>
#include <QKeyEvent>

#include "platform/text.h"
#include "sibrel.h"

namespace ui = platform::ui;

namespace {

// The characters each named field refuses, in Windows-1252.
constexpr const char kSetA[] = "@:=;";
constexpr const char kSetB[] = "@:=*;";
constexpr const char kSetC[] = " \"*+,/:;<=>?[\\]|-@";
constexpr const char kSetD[] = " \"*+,/:;<=>?[\\]|";
constexpr const char kSetE[] = " *\"/\\[]:|<>+=;,?";
constexpr const char kSetF[] = " !#\"%&'()*+,./:;<=>?@[]^`{}|~\\";
constexpr const char kSetG[] = " !#$\"%&'()*+,./:;<=>?@[]^`{}|~\\";
constexpr const char kSetH[] = " !#\"%&'()*+,./:;<=>?@[]^`{}|~\\$";

static_assert(sizeof kSetA - 1 == 4 && sizeof kSetB - 1 == 5 && sizeof kSetC - 1 == 18 &&
              sizeof kSetD - 1 == 16 && sizeof kSetE - 1 == 16 && sizeof kSetF - 1 == 30 &&
              sizeof kSetG - 1 == 31 && sizeof kSetH - 1 == 31);

// Windows-1252 byte of a character; 0 when the code page has none.
char cp1252_of(char32_t ch) {
  if (ch == 0) return 0;
  return platform::text::from_unicode(ch, '\0');
}

}  // namespace

// --- CUiComCtrlEditValidate ---------------------------------------------------

CUiComCtrlEditValidate::CUiComCtrlEditValidate() = default;

CUiComCtrlEditValidate::~CUiComCtrlEditValidate() {
  if (edit_) edit_->removeEventFilter(this);
}

void CUiComCtrlEditValidate::SetIllegalChars(const char* chars) { illegal_ = chars ? chars : ""; }

void CUiComCtrlEditValidate::SetIllegalChars(const std::string& chars) { illegal_ = chars; }

bool CUiComCtrlEditValidate::SubclassWidget(QWidget* w) {
  auto* e = qobject_cast<QLineEdit*>(w);
  if (!e || edit_) return false;
  edit_ = e;
  PreSubclassWindow();
  e->installEventFilter(this);
  QObject::connect(e, &QLineEdit::textChanged, this, [this] { revalidate(); });
  revalidate();
  return true;
}

void CUiComCtrlEditValidate::PreSubclassWindow() {
  if (!edit_) return;
  if (password_) {
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  }
  // The limit is kept here rather than by the edit, so that refused
  // characters of pasted text do not take the room of good ones.
  applied_limit_ = limit_ > 0 ? limit_ : 0;
  edit_->setMaxLength(32767);
}

bool CUiComCtrlEditValidate::allowed(char32_t ch) const {
  if (ch < 0x20) return true;  // control characters: backspace, shortcuts
  char c = cp1252_of(ch);
  if (c == 0) return false;
  return illegal_.find(c) == std::string::npos;
}

bool CUiComCtrlEditValidate::OnChar(char32_t ch, unsigned /*repeat*/, unsigned /*flags*/) {
  if (allowed(ch)) return true;
  ui::MessageBeep(ui::MB_SIMPLE_BEEP);
  return false;
}

bool CUiComCtrlEditValidate::eventFilter(QObject* watched, QEvent* event) {
  // The type first: the filter also sees the events of the edit's own
  // destruction, when edit_ still points at it but it is no longer a
  // QLineEdit, so edit_ may be compared only for events of a live edit.
  if (event->type() == QEvent::KeyPress && watched == edit_) {
    auto* k = static_cast<QKeyEvent*>(event);
    for (char32_t ch : k->text().toUcs4()) {
      if (!OnChar(ch, static_cast<unsigned>(k->count()), 0)) return true;
      bool printable = ch >= 0x20;
      if (printable && applied_limit_ > 0 &&
          edit_->text().size() - edit_->selectedText().size() >= applied_limit_) {
        ui::MessageBeep(ui::MB_SIMPLE_BEEP);  // full, as the edit's own limit beeps
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

QString CUiComCtrlEditValidate::cleaned(const QString& text) const {
  QString out;
  for (char32_t ch : text.toUcs4()) {
    if (ch < 0x20 || !allowed(ch)) continue;
    if (upper_) {
      char c = platform::text::to_upper(cp1252_of(ch));
      ch = platform::text::to_unicode(static_cast<uint8_t>(c));
    }
    out += QString::fromUcs4(&ch, 1);
  }
  if (applied_limit_ > 0 && out.size() > applied_limit_) out.truncate(applied_limit_);
  return out;
}

// Text that did not come through OnChar (pasted, dropped, set by the
// program) is checked whole on every change.
void CUiComCtrlEditValidate::revalidate() {
  if (!edit_ || fixing_) return;
  QString now = edit_->text();
  QString good = cleaned(now);
  if (good == now) return;
  bool dropped = good.size() != now.size() || good.toUpper() != now.toUpper();
  int pos = edit_->cursorPosition() - static_cast<int>(now.size() - good.size());
  bool modified = edit_->isModified();
  fixing_ = true;
  edit_->setText(good);
  edit_->setModified(modified);
  edit_->setCursorPosition(std::clamp(pos, 0, static_cast<int>(good.size())));
  fixing_ = false;
  if (dropped) ui::MessageBeep(ui::MB_SIMPLE_BEEP);
}

bool CUiComCtrlEditValidate::IsTextValid() const {
  if (!edit_) return true;
  return cleaned(edit_->text()) == edit_->text();
}

std::string CUiComCtrlEditValidate::GetValidText() const {
  if (!edit_) return {};
  return platform::text::from_utf8(cleaned(edit_->text()).toStdString());
}

// --- CUiComCtrlComboBoxValidate ---------------------------------------------

CUiComCtrlComboBoxValidate::CUiComCtrlComboBoxValidate() = default;
CUiComCtrlComboBoxValidate::~CUiComCtrlComboBoxValidate() = default;

bool CUiComCtrlComboBoxValidate::SubclassWidget(QWidget* w) {
  auto* c = qobject_cast<QComboBox*>(w);
  if (!c || combo_) return false;
  combo_ = c;
  PreSubclassWindow();
  return true;
}

QWidget* CUiComCtrlComboBoxValidate::GetWidget() const { return combo_; }

void CUiComCtrlComboBoxValidate::PreSubclassWindow() {
  // The edit part, control 1001 of the combo box; a drop-down list has none.
  if (combo_ && combo_->lineEdit()) m_edit.SubclassWidget(combo_->lineEdit());
}

// --- the named fields ----------------------------------------------------------

CUiComCtrlComboBoxAtkZone::CUiComCtrlComboBoxAtkZone() {
  SetIllegalChars(kSetA);
  SetTextLimit(31);
}

CUiComCtrlEditAtkChooserName::CUiComCtrlEditAtkChooserName() {
  SetIllegalChars(kSetB);
  SetTextLimit(31);
}

CUiComCtrlEditAtkPrinterType::CUiComCtrlEditAtkPrinterType() { SetTextLimit(31); }

// The bindery and directory passwords: the device record holds 20 characters.
CUiComCtrlEditBndPassword::CUiComCtrlEditBndPassword() { SetTextLimit(20); }
void CUiComCtrlEditBndPassword::PreSubclassWindow() {
  SetPasswordChar(true);
  CUiComCtrlEditValidate::PreSubclassWindow();
}

CUiComCtrlEditBndPrinterName::CUiComCtrlEditBndPrinterName() {
  SetIllegalChars(kSetC);
  SetTextLimit(48);
}

CUiComCtrlEditBndQueueName::CUiComCtrlEditBndQueueName() {
  SetIllegalChars(kSetD);
  SetTextLimit(48);
}

CUiComCtrlEditMsDescription::CUiComCtrlEditMsDescription() { SetTextLimit(47); }

CUiComCtrlEditMsDomain::CUiComCtrlEditMsDomain() {
  SetIllegalChars(kSetE);
  SetTextLimit(15);
}
void CUiComCtrlEditMsDomain::PreSubclassWindow() {
  SetUpperCase(true);
  CUiComCtrlEditValidate::PreSubclassWindow();
}

CUiComCtrlEditMsPortName::CUiComCtrlEditMsPortName() {
  SetIllegalChars(kSetF);
  SetTextLimit(12);
}

CUiComCtrlEditNdsPassword::CUiComCtrlEditNdsPassword() { SetTextLimit(20); }
void CUiComCtrlEditNdsPassword::PreSubclassWindow() {
  SetPasswordChar(true);
  CUiComCtrlEditValidate::PreSubclassWindow();
}

CUiComCtrlEditNdsPrinterName::CUiComCtrlEditNdsPrinterName() {
  SetIllegalChars(kSetC);
  SetTextLimit(48);
}

CUiComCtrlEditNdsQueueName::CUiComCtrlEditNdsQueueName() {
  SetIllegalChars(kSetD);
  SetTextLimit(48);
}

CUiComCtrlEditQbContact::CUiComCtrlEditQbContact() { SetTextLimit(128); }

CUiComCtrlEditQbLocation::CUiComCtrlEditQbLocation() { SetTextLimit(128); }

CUiComCtrlEditQbName::CUiComCtrlEditQbName() {
  SetIllegalChars(kSetG);
  SetTextLimit(15);
}
void CUiComCtrlEditQbName::PreSubclassWindow() {
  SetUpperCase(true);
  CUiComCtrlEditValidate::PreSubclassWindow();
}

CUiComCtrlEditQbPassword::CUiComCtrlEditQbPassword() {
  SetIllegalChars(kSetD);
  SetTextLimit(20);
}
void CUiComCtrlEditQbPassword::PreSubclassWindow() {
  SetPasswordChar(true);
  CUiComCtrlEditValidate::PreSubclassWindow();
}

CUiComCtrlEditSnmpCommunityName::CUiComCtrlEditSnmpCommunityName() { SetTextLimit(31); }

// The printer-port password is a secret like the others: masked.
CUiComCtrlEditPortPassword::CUiComCtrlEditPortPassword() {
  SetIllegalChars(kSetH);
  SetTextLimit(11);
}
void CUiComCtrlEditPortPassword::PreSubclassWindow() {
  SetPasswordChar(true);
  CUiComCtrlEditValidate::PreSubclassWindow();
}
