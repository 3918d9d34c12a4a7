// The IP address control: four octet fields with a range check each.
#include <QKeyEvent>
#include <QRegularExpressionValidator>

#include "platform/text.h"
#include "resources.h"
#include "sibrel.h"

namespace ui = platform::ui;

namespace {
constexpr int kDottedFormat = 127;  // "%d.%d.%d.%d"
}

// --- CUiComCtrlEditOctet -------------------------------------------------------

CUiComCtrlEditOctet::CUiComCtrlEditOctet(int id, CUiComCtrlWndIpAddress* owner)
    : QLineEdit(owner), id_(id), owner_(owner) {
  setFrame(false);
  setAlignment(Qt::AlignCenter);
  setMaxLength(3);
  // Pasted or dropped text: digits only, and the same range check as typing.
  setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this));
  // textEdited fires for user edits but not for setText, so SetValueText can put text back without
  // starting another check.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { on_edited(t); });
}

// Keeps accepted_ in step with the shown text, so that a later refused paste goes back to this
// value.
void CUiComCtrlEditOctet::SetValueText(const QString& text) {
  setText(text);
  accepted_ = text;
}

// An empty field passes, so it can be cleared whatever the minimum. The check also runs on
// half-typed numbers: with the range 1 to 223 a lone "0" is refused at once.
bool CUiComCtrlEditOctet::in_range(const QString& text) const {
  if (text.isEmpty()) return true;
  int v = text.toInt();
  return v >= m_nMin && v <= m_nMax;
}

// The old text is back in the field before the error dialog opens, and the message gets the
// field's own limits.
void CUiComCtrlEditOctet::refuse(const QString& previous) {
  SetValueText(previous);
  UiDisplayError(2000, 0, m_nMin, m_nMax);
}

// Handles edits that do not come from a digit or Backspace key, such as a paste. The text has
// already changed by now, so accepted_ is the only copy of the last good value.
void CUiComCtrlEditOctet::on_edited(const QString& text) {
  if (in_key_) return;  // typing is checked in keyPressEvent
  if (!in_range(text)) {
    refuse(accepted_);
    return;
  }
  accepted_ = text;
}

void CUiComCtrlEditOctet::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      // An arrow key leaves the field only from its edge. The id test keeps it inside the control,
      // where PrevCtrl(1) would move the focus out of it.
      if (cursorPosition() == 0 && id_ != 1) owner_->PrevCtrl(id_);
      QLineEdit::keyPressEvent(e);
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      if (cursorPosition() == text().size() && id_ != 4) owner_->NextCtrl(id_);
      QLineEdit::keyPressEvent(e);
      return;
  }
  QString t = e->text();
  if (t.isEmpty()) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  QChar c = t[0];
  if (c == ' ' || c == '.') {
    // The separator itself is never inserted. In an empty field it does nothing, so typing ".."
    // cannot skip an octet; in the last field it moves on to the next control.
    if (!text().isEmpty()) owner_->NextCtrl(id_);
    return;
  }
  bool digit = c >= '0' && c <= '9';
  bool backspace = e->key() == Qt::Key_Backspace || c == QChar(8);
  if (digit || backspace) {
    QString before = text();
    // The base class emits textEdited during this call. The flag keeps on_edited out, so that a
    // bad digit is refused once, here, and not twice.
    in_key_ = true;
    QLineEdit::keyPressEvent(e);
    in_key_ = false;
    QString now = text();
    // With the range 1 to 223, typing "5" after "25" gives "255", which is refused, and the field
    // shows "25" again.
    if (!in_range(now)) {
      refuse(before);
      return;
    }
    accepted_ = now;
    // A third digit completes the octet. Testing digit matters for Backspace at the start of a
    // full field, which deletes nothing and leaves three characters.
    if (!now.isEmpty() && now.size() == 3 && digit) owner_->NextCtrl(id_);
    return;
  }
  if (c.unicode() < 0x20) {
    QLineEdit::keyPressEvent(e);  // shortcuts: copy, paste, undo
    return;
  }
  // Any other character is dropped.
}

// --- CUiComCtrlWndIpAddress ------------------------------------------------------

int CUiComCtrlWndIpAddress::m_bRegistered = CUiComCtrlWndIpAddress::Register();

// Runs during static initialisation through m_bRegistered; a class name already registered counts
// as success.
int CUiComCtrlWndIpAddress::Register() {
  if (ui::is_window_class_registered("BrellocIpAddr")) return 1;
  return ui::register_window_class("BrellocIpAddr",
                                   [](QWidget* parent, const ui::ControlSpec&) -> QWidget* {
                                     return new CUiComCtrlWndIpAddress(parent);
                                   })
             ? 1
             : 0;
}

CUiComCtrlWndIpAddress::CUiComCtrlWndIpAddress(QWidget* parent) : AddressBox(parent) {
  std::vector<QWidget*> fields;
  for (int i = 0; i < 4; ++i) {
    // Field ids run from 1 to 4 while the array starts at 0, hence the offsets in field, NextCtrl
    // and PrevCtrl.
    m_Octet[i] = new CUiComCtrlEditOctet(i + 1, this);
    m_Octet[i]->setObjectName(QStringLiteral("octet%1").arg(i + 1));
    fields.push_back(m_Octet[i]);
  }
  SetFields(fields);
  // Sets the range of each octet, so it has to follow their creation.
  SetIpType(m_nType);
}

CUiComCtrlWndIpAddress::~CUiComCtrlWndIpAddress() = default;

CUiComCtrlEditOctet* CUiComCtrlWndIpAddress::field(int field_id) const {
  return field_id >= 1 && field_id <= 4 ? m_Octet[field_id - 1] : nullptr;
}

int CUiComCtrlWndIpAddress::ValidateIP(uint8_t a, uint8_t, uint8_t, uint8_t) const {
  if (m_nType == 0) return a >= 1 && a <= 223 ? 1 : 0;
  return 1;  // type 1: any first octet; bytes hold 0 to 255 already
}

int CUiComCtrlWndIpAddress::GetIpAddressValues(uint8_t* a, uint8_t* b, uint8_t* c,
                                               uint8_t* d) const {
  if (!a || !b || !c || !d) return 0;
  uint8_t* out[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    int v = m_Octet[i]->text().toInt();  // an empty field counts as 0
    *out[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
  return 1;
}

// The check comes before the first write, so a refused address leaves all four fields as they
// were.
int CUiComCtrlWndIpAddress::SetIpAddressValues(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  if (!ValidateIP(a, b, c, d)) return 0;
  uint8_t v[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) m_Octet[i]->SetValueText(QString::number(v[i]));
  return 1;
}

int CUiComCtrlWndIpAddress::GetIpAddressString(char* buffer, size_t size) const {
  if (!buffer || size == 0) return 0;
  uint8_t v[4];
  GetIpAddressValues(&v[0], &v[1], &v[2], &v[3]);
  std::string s = ui::format_message(sibrel::resources().string(kDottedFormat),
                                     {ui::farg(v[0]), ui::farg(v[1]), ui::farg(v[2]), ui::farg(v[3])});
  platform::text::copy_field(buffer, std::min<size_t>(size, 16), s);
  return 1;
}

// Accepts exactly four decimal parts of one to three digits with single dots between them. The
// fields change only after the whole text has been parsed.
int CUiComCtrlWndIpAddress::SetIpAddressString(const char* text) {
  if (!text) return 0;
  std::string_view s(text);
  if (s.size() < 7 || s.size() > 15) return 0;
  uint8_t v[4];
  int part = 0;
  size_t i = 0;
  while (true) {
    // Reached with four parts only when another dot follows, as in "1.2.3.4.".
    if (part == 4) return 0;
    size_t start = i;
    int value = 0;
    // Stops after three digits. In "1234.1.1.1" the "4" is then found where a dot is due, and the
    // text is refused.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 3) {
      value = value * 10 + (s[i] - '0');
      ++i;
    }
    if (i == start || value > 255) return 0;
    v[part++] = static_cast<uint8_t>(value);
    if (i == s.size()) break;
    if (s[i] != '.') return 0;
    ++i;
  }
  // Catches texts that are long enough but have too few parts, such as "100.200".
  if (part != 4) return 0;
  return SetIpAddressValues(v[0], v[1], v[2], v[3]);
}

int CUiComCtrlWndIpAddress::SetIpType(int type) {
  if (type != 0 && type != 1) return 0;
  m_nType = static_cast<int16_t>(type);
  // The same limits as in ValidateIP, so typing and setting by code accept the same first octets.
  m_Octet[0]->SetRange(type == 0 ? 1 : 0, type == 0 ? 223 : 255);
  for (int i = 1; i < 4; ++i) m_Octet[i]->SetRange(0, 255);
  return 1;
}

// Returns 0 when all fields are empty, 1 when some are, and 2 when none is.
int CUiComCtrlWndIpAddress::CheckAllFields() const {
  int empty = 0;
  for (auto* o : m_Octet) empty += o->text().isEmpty() ? 1 : 0;
  if (empty == 0) return 2;
  if (empty == 4) return 0;
  return 1;
}

void CUiComCtrlWndIpAddress::Enable(bool enable) {
  m_bEnabled = enable;
  for (auto* o : m_Octet) o->setEnabled(enable);
  apply_colours();
}

void CUiComCtrlWndIpAddress::SetReadOnly(bool read_only) {
  m_bReadOnly = read_only;
  for (auto* o : m_Octet) o->setReadOnly(read_only);
  apply_colours();
}

void CUiComCtrlWndIpAddress::NextCtrl(int field_id) {
  if (field_id >= 1 && field_id <= 3) {
    // The one-based id of this field is the zero-based index of the next. Selecting its text lets
    // the first digit typed replace the old value.
    CUiComCtrlEditOctet* next = m_Octet[field_id];
    next->setFocus(Qt::OtherFocusReason);
    next->selectAll();
    return;
  }
  if (field_id == 4) ui::focus_next_control(this);
}

void CUiComCtrlWndIpAddress::PrevCtrl(int field_id) {
  if (field_id >= 2 && field_id <= 4) {
    CUiComCtrlEditOctet* prev = m_Octet[field_id - 2];
    prev->setFocus(Qt::OtherFocusReason);
    prev->selectAll();
    return;
  }
  // Leaves the control backwards. The arrow keys do not get here, as keyPressEvent holds them back
  // in field 1.
  if (field_id == 1) ui::focus_next_control(this, true);
}
