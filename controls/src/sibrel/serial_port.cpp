// The serial-port control: baud rate, parity, data and stop bits, handshake
// and XON/XOFF as the device record codes them.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionGroupBox>

#include "resources.h"
#include "sibrel.h"

namespace ui = platform::ui;

namespace {

// String numbers in Sibrel's table. They name the texts only; the codes of the device record are
// separate values.
enum : int {
  kBaudRate = 102, kParity = 103, kHandshakeLabel = 104, kDataBits = 105, kStopBits = 106,
  kXonXoff = 107, k7 = 108, k8 = 109, k1 = 110, k2 = 111, kEven = 121, kOdd = 122,
  kParityNone = 123, kDtr = 124, kRts = 125, kDtrRts = 126, kHandshakeNone = 128,
};

// {baud code, string id}, slowest first.
const CUiIdPair kBaudRates[] = {{1, 112}, {2, 113}, {4, 114}, {5, 115}, {6, 116},
                                {7, 117}, {9, 118}, {11, 119}, {12, 120}};

// Maps a baud code to its string number and back. An unlisted code gives string 117, "9600", and
// an unlisted string gives code 7, the same rate.
const CUiIdMap& baud_map() {
  static const CUiIdMap m(kBaudRates, static_cast<int>(std::size(kBaudRates)), 117, 7);
  return m;
}

// Looks in the table itself, because the map's default hides a miss: for code 3 it would answer
// 117 just as it does for code 7.
bool has_own_baud_entry(uint32_t code) {
  for (const auto& p : kBaudRates) {
    if (static_cast<uint32_t>(p.first) == code) return true;
  }
  return false;
}

std::string text(int id) { return sibrel::resources().string(id); }

}  // namespace

int CUiComCtrlWndSerialPort::m_bRegistered = CUiComCtrlWndSerialPort::Register();

int CUiComCtrlWndSerialPort::Register() {
  if (ui::is_window_class_registered("BrellocSerialPort")) return 1;
  return ui::register_window_class("BrellocSerialPort",
                                   [](QWidget* parent, const ui::ControlSpec& spec) -> QWidget* {
                                     // Stays empty without a parent or a full size in the spec;
                                     // the constructor then uses sizeHint.
                                     QSize size;
                                     if (spec.width > 0 && spec.height > 0 && parent) {
                                       QFontMetrics fm(parent->font());
                                       // Dialog units: a quarter of the average character width
                                       // across and an eighth of the line height down. A width of
                                       // 100 with 6-pixel characters gives 150 pixels.
                                       size = QSize(spec.width * fm.averageCharWidth() / 4,
                                                    spec.height * fm.height() / 8);
                                     }
                                     return new CUiComCtrlWndSerialPort(parent, size);
                                   })
             ? 1
             : 0;
}

CUiComCtrlWndSerialPort::CUiComCtrlWndSerialPort(QWidget* parent, QSize size) : QWidget(parent) {
  setCursor(Qt::ArrowCursor);
  QSize start = size.isEmpty() ? sizeHint() : size;
  resize(start);
  // A column is W/2 - 8 wide, so at 17 pixels or less nothing would be left for it and no children
  // are made. The setters then return 0, and layout_children does nothing.
  if (start.width() / 2 > 8) create_children();
}

CUiComCtrlWndSerialPort::~CUiComCtrlWndSerialPort() = default;

// The line height L of the layout: a line of text, or the height a radio
// button or check box needs when that is more, so each child fits its line.
int CUiComCtrlWndSerialPort::line_height() const {
  QFontMetrics fm(font());
  QRadioButton radio(QStringLiteral("8"));
  QCheckBox check(QString::fromStdString(text(kXonXoff)));
  radio.setFont(font());
  check.setFont(font());
  // The widest need wins, so a style with tall indicators does not have its buttons cut off.
  return std::max({fm.height() + fm.leading(), radio.sizeHint().height(),
                   check.sizeHint().height()});
}

QSize CUiComCtrlWndSerialPort::sizeHint() const {
  QFontMetrics fm(font());
  int line = line_height();
  QComboBox probe;
  probe.setFont(font());
  // A throwaway list with the longest handshake text shows how wide and high a real one has to be.
  probe.addItem(QStringLiteral("DTR/RTS"));
  QCheckBox check(QString::fromStdString(text(kXonXoff)));
  check.setFont(font());
  int r = std::max({fm.horizontalAdvance(QString::fromStdString(text(kHandshakeLabel))),
                    check.sizeHint().width(), probe.sizeHint().width()}) + 8;
  // The reverse of the layout: W = 2 * (r + 8) makes each column W/2 - 8 = r wide. The handshake
  // list starts at 10 lines, so its own height comes on top of them.
  return {2 * (r + 8), 10 * line + probe.sizeHint().height() + 4};
}

void CUiComCtrlWndSerialPort::create_children() {
  auto label = [this](int id) { return new QLabel(QString::fromStdString(text(id)), this); };
  auto list = [this] {
    auto* c = new QComboBox(this);
    c->setEditable(false);
    return c;
  };
  auto radio = [](int id, QWidget* group) {
    auto* b = new QRadioButton(QString::fromStdString(text(id)), group);
    // Exclusion is left to the button groups made below.
    b->setAutoExclusive(false);
    return b;
  };
  // Made first, so it lies beneath its later siblings and does not cover them.
  m_pBackdrop = new QWidget(this);
  m_pBaudLabel = label(kBaudRate);
  m_pBaud = list();
  m_pParityLabel = label(kParity);
  m_pParity = list();
  // Each pair of radio buttons sits inside its group box.
  m_pDataBits = new QGroupBox(QString::fromStdString(text(kDataBits)), this);
  m_p7 = radio(k7, m_pDataBits);
  m_p8 = radio(k8, m_pDataBits);
  m_pStopBits = new QGroupBox(QString::fromStdString(text(kStopBits)), this);
  m_p1 = radio(k1, m_pStopBits);
  m_p2 = radio(k2, m_pStopBits);
  m_pHandshakeLabel = label(kHandshakeLabel);
  m_pHandshake = list();
  m_pXonXoff = new QCheckBox(QString::fromStdString(text(kXonXoff)), this);
  // Each pair is one group; nothing is checked at creation.
  for (auto pair : {std::pair{m_p7, m_p8}, std::pair{m_p1, m_p2}}) {
    // A QButtonGroup is exclusive by default, so checking one button of the pair clears the other.
    auto* g = new QButtonGroup(this);
    g->addButton(pair.first);
    g->addButton(pair.second);
  }
  setFocusProxy(m_pBaud);
  AddBaudRateValues();
  AddParityValues();
  AddHandshakeValues();
  // Qt selects the first item added to an empty list. Clearing the choice has to come after the
  // filling, or the control would start with values nobody set.
  for (auto* list : {m_pBaud, m_pParity, m_pHandshake}) list->setCurrentIndex(-1);
  layout_children();
}

// The children's places follow the control's size and the line height L:
// two columns of width R = W/2 - 8, labels over their lists, the two bit groups
// from 4L to 8L with their radio buttons on lines 5 and 6 (below the group's
// title), handshake and XON/XOFF from 9L.
void CUiComCtrlWndSerialPort::layout_children() {
  // Without children there is nothing to place. This covers a control that was too narrow when it
  // was made, whose later resizes still arrive here.
  if (!m_pBaud) return;
  int L = line_height();
  int W = width();
  int H = height();
  int half = W / 2;
  int R = half - 8;
  auto place = [](QWidget* w, int l, int t, int r, int b) {
    int h = b - t;
    // Callers pass the control's bottom edge as the limit for a list; this keeps a drop-down at
    // its natural height instead of stretching it down over the rows below.
    if (auto* c = qobject_cast<QComboBox*>(w)) h = std::min(h, c->sizeHint().height());
    // Very small sizes would give negative widths or heights, so both stop at 0.
    w->setGeometry(l, t, std::max(0, r - l), std::max(0, h));
  };
  place(m_pBackdrop, 0, 0, W, H);
  place(m_pBaudLabel, 0, 0, R, L);
  place(m_pBaud, 0, L, R, H);
  place(m_pParityLabel, half, 0, half + R, L);
  place(m_pParity, half, L, half + R, H);
  place(m_pDataBits, 0, 4 * L, R, 8 * L);
  place(m_pStopBits, half, 4 * L, half + R, 8 * L);
  // Inside a group box its own coordinates count; the first radio button
  // starts under the title.
  for (QGroupBox* g : {m_pDataBits, m_pStopBits}) {
    // The buttons come in the order of their creation, so "7" is above "8" and "1" above "2".
    QList<QRadioButton*> pair = g->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    QRect title = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    // Starts one line down, or lower if the style's title needs it. With L = 20 and a title ending
    // at 15 the top is 20; with one ending at 24 it is 26.
    int top = std::max(L, title.bottom() + 2);
    for (int i = 0; i < pair.size(); ++i)
      place(pair[i], R / 4, top + i * L, std::min(R - 8, g->width() - 4), top + (i + 1) * L);
  }
  place(m_pHandshakeLabel, 0, 9 * L, R, 10 * L);
  place(m_pHandshake, 0, 10 * L, R, H);
  place(m_pXonXoff, half, 10 * L, half + R, 11 * L);
}

void CUiComCtrlWndSerialPort::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layout_children();
}

void CUiComCtrlWndSerialPort::AddBaudRateValues() {
  for (const auto& p : kBaudRates) {
    // Appends, so the list keeps the table's order. The baud code is stored with the item, and
    // GetBaudRate reads it from there.
    int i = ui::InsertString(m_pBaud, m_pBaud->count(), text(p.second));
    ui::SetItemData(m_pBaud, i, static_cast<uint32_t>(p.first));
  }
}

// Each item goes in at the index the previous one got, so the list reads
// "Odd", "Even", "None".
void CUiComCtrlWndSerialPort::AddParityValues() {
  int i = ui::InsertString(m_pParity, 0, text(kParityNone));
  // The stored numbers are the codes SetParity takes: 1 none, 2 odd, 3 even. They do not follow
  // the order in the list.
  ui::SetItemData(m_pParity, i, 1);
  i = ui::InsertString(m_pParity, i, text(kEven));
  ui::SetItemData(m_pParity, i, 3);
  i = ui::InsertString(m_pParity, i, text(kOdd));
  ui::SetItemData(m_pParity, i, 2);
}

// "None", "DTR/RTS", "RTS", "DTR" from the top.
void CUiComCtrlWndSerialPort::AddHandshakeValues() {
  int i = ui::InsertString(m_pHandshake, 0, text(kDtr));
  // Codes as in SetHandshake: 1 DTR, 2 RTS, 3 both, 4 none.
  ui::SetItemData(m_pHandshake, i, 1);
  i = ui::InsertString(m_pHandshake, i, text(kRts));
  ui::SetItemData(m_pHandshake, i, 2);
  i = ui::InsertString(m_pHandshake, i, text(kDtrRts));
  ui::SetItemData(m_pHandshake, i, 3);
  i = ui::InsertString(m_pHandshake, i, text(kHandshakeNone));
  ui::SetItemData(m_pHandshake, i, 4);
}

// Selects by the whole text, so "RTS" does not hit "DTR/RTS". Returns 0 and keeps the present
// choice if the text is not found, or if the list was never made.
int CUiComCtrlWndSerialPort::select_text(QComboBox* list, const std::string& t) {
  if (!list) return 0;
  int i = list->findText(QString::fromStdString(t), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i < 0) return 0;
  list->setCurrentIndex(i);
  return 1;
}

// Returns the code stored with the chosen item, or 0 if there is no list or no data. No list uses
// 0 as a code, so it cannot be mistaken for a setting.
uint8_t CUiComCtrlWndSerialPort::selected_data(QComboBox* list) {
  if (!list) return 0;
  auto data = ui::GetItemData(list, list->currentIndex());
  return data ? static_cast<uint8_t>(*data & 0xFF) : 0;
}

// A code without an entry of its own (3, 8, 10) is refused rather than shown
// as some other rate.
int CUiComCtrlWndSerialPort::SetBaudRate(uint32_t code) {
  if (!has_own_baud_entry(code)) return 0;
  // Code 9 gives string 118, then "19200", and that item is selected; GetBaudRate then reads 9
  // back from its data.
  return select_text(m_pBaud, text(baud_map().LookupSecond(static_cast<int>(code))));
}

uint32_t CUiComCtrlWndSerialPort::GetBaudRate() const { return selected_data(m_pBaud); }

// Goes from code to text to item, so it does not depend on the order of the list. An unknown code
// leaves the selection alone.
int CUiComCtrlWndSerialPort::SetParity(uint8_t code) {
  switch (code) {
    case 1: return select_text(m_pParity, text(kParityNone));
    case 2: return select_text(m_pParity, text(kOdd));
    case 3: return select_text(m_pParity, text(kEven));
  }
  return 0;
}

uint8_t CUiComCtrlWndSerialPort::GetParity() const { return selected_data(m_pParity); }

int CUiComCtrlWndSerialPort::SetHandshake(uint8_t code) {
  switch (code) {
    case 1: return select_text(m_pHandshake, text(kDtr));
    case 2: return select_text(m_pHandshake, text(kRts));
    case 3: return select_text(m_pHandshake, text(kDtrRts));
    case 4: return select_text(m_pHandshake, text(kHandshakeNone));
  }
  return 0;
}

uint8_t CUiComCtrlWndSerialPort::GetHandshake() const { return selected_data(m_pHandshake); }

// Code 1 is 7 data bits and code 2 is 8. The button group clears the other button.
int CUiComCtrlWndSerialPort::SetDataBits(uint8_t code) {
  if (!m_p7 || (code != 1 && code != 2)) return 0;
  (code == 1 ? m_p7 : m_p8)->setChecked(true);
  return 1;
}

// Anything but a checked "7" reads as 2, including a control where neither button has been chosen
// yet.
uint8_t CUiComCtrlWndSerialPort::GetDataBits() const { return m_p7 && m_p7->isChecked() ? 1 : 2; }

// Code 1 is one stop bit and code 2 is two; other codes change nothing.
int CUiComCtrlWndSerialPort::SetStopBits(uint8_t code) {
  if (!m_p1 || (code != 1 && code != 2)) return 0;
  (code == 1 ? m_p1 : m_p2)->setChecked(true);
  return 1;
}

// As with the data bits, 2 is also the answer while nothing is checked.
uint8_t CUiComCtrlWndSerialPort::GetStopBits() const { return m_p1 && m_p1->isChecked() ? 1 : 2; }

int CUiComCtrlWndSerialPort::SetXonXoff(bool on) {
  if (!m_pXonXoff) return 0;
  m_pXonXoff->setChecked(on);
  return 1;
}

// Reads as off when the check box was not made.
bool CUiComCtrlWndSerialPort::GetXonXoff() const { return m_pXonXoff && m_pXonXoff->isChecked(); }
