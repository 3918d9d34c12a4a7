/*
 * Paints a brand picture in code and shows it in two places: a frameless splash window that hides
 * itself after a set time, and the About box. Text positions and the font come from string
 * resources, which numbers, TextPoint, TextRect and TextFont parse. For the splash, Create must
 * succeed before Show has any effect. Show then notes the time and starts the timer, and OnTimer
 * hides the window.
 */
#include "splash.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QScrollBar>
#include <QPainter>
#include <QScreen>

#include <cstdio>

#include "platform/clock.h"
#include "resources.h"

namespace dravik32 {

namespace ui = platform::ui;

QPixmap BrandPicture(QSize size) {
  QPixmap pix(size);
  // An empty size gives a null pixmap, which Create reports as failure.
  if (pix.isNull()) return pix;
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = size.width(), h = size.height();
  // Light sky above, dark blue below: black text sits on the top part,
  // white text on the lower one.
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0.0, QColor(226, 234, 244));
  sky.setColorAt(0.32, QColor(168, 190, 220));
  // The change from light to dark lies between the stops 0.32 and 0.40: rows 77 to 96 of a picture
  // 240 high. Text placed across that band would be hard to read in either colour.
  sky.setColorAt(0.40, QColor(28, 52, 96));
  sky.setColorAt(1.0, QColor(12, 24, 52));
  p.fillRect(pix.rect(), sky);
  // The network: a cable along the bottom with three drops.
  const int cable = h - h / 6;
  p.setPen(QPen(QColor(120, 200, 255), 3));
  p.drawLine(w / 16, cable, w - w / 16, cable);
  // A print server: a box with three port lamps, on the left.
  const QRect box(w / 16, h / 2 + h / 12, w / 4, h / 6);
  p.drawLine(box.center().x(), box.bottom(), box.center().x(), cable);
  p.setPen(QPen(QColor(200, 210, 225), 2));
  p.setBrush(QColor(70, 90, 130));
  p.drawRoundedRect(box, 4, 4);
  // At a height of 240 the box is 40 high and a lamp 8 wide. At 96 it is 16 high, and the minimum
  // of 3 still leaves a radius of 1.
  const int lamp = std::max(3, box.height() / 5);
  const QColor lamps[] = {QColor(90, 230, 120), QColor(90, 230, 120), QColor(250, 190, 60)};
  for (int i = 0; i < 3; ++i) {
    p.setPen(Qt::NoPen);
    p.setBrush(lamps[i]);
    p.drawEllipse(QPoint(box.left() + (i + 1) * box.width() / 4, box.center().y()), lamp / 2, lamp / 2);
  }
  // Two printers on the right, each on its own drop.
  for (int i = 0; i < 2; ++i) {
    const QRect body(w / 2 + i * w / 4, h / 2 + h / 12, w / 6, h / 8);
    p.setPen(QPen(QColor(120, 200, 255), 3));
    p.drawLine(body.center().x(), body.bottom(), body.center().x(), cable);
    p.setPen(QPen(QColor(200, 210, 225), 2));
    p.setBrush(QColor(235, 238, 244));
    // The sheet of paper: half as high as the body, narrower by a sixth on each side, and standing
    // on its upper edge.
    p.drawRect(body.adjusted(body.width() / 6, -body.height() / 2, -body.width() / 6, -body.height()));
    p.setBrush(QColor(150, 160, 180));
    p.drawRoundedRect(body, 3, 3);
  }
  return pix;
}

std::string VersionText() { return text(517) + kProgramVersion; }

namespace {
std::vector<unsigned> numbers(int string_id, size_t count) {
  // Starts with zeros and always has count entries, so callers may index it even when the text is
  // short or malformed: "12" with a count of 2 gives 12 and 0.
  std::vector<unsigned> out(count, 0);
  const std::string s = text(string_id);
  size_t pos = 0;
  for (size_t i = 0; i < count && pos <= s.size(); ++i) {
    unsigned v = 0;
    int used = 0;
    // %n stores how many characters were read and is not counted in the result, hence the
    // comparison with 1.
    if (std::sscanf(s.c_str() + pos, "%u%n", &v, &used) != 1) break;
    out[i] = v;
    pos += static_cast<size_t>(used);
    if (pos >= s.size() || s[pos] != ',') break;
    ++pos;
  }
  return out;
}
}  // namespace

QPoint TextPoint(int string_id) {
  auto v = numbers(string_id, 2);
  return {static_cast<int>(v[0]), static_cast<int>(v[1])};
}

QRect TextRect(int string_id) {
  auto v = numbers(string_id, 4);
  return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
}

QFont TextFont(int string_id, bool bold) {
  const std::string s = text(string_id);
  const size_t comma = s.find(',');
  // Without a comma, substr takes the whole text as the face name and the size stays at 10.
  QFont f(QString::fromStdString(s.substr(0, comma)));
  double points = 10;
  if (comma != std::string::npos) {
    double v = 0;
    if (std::sscanf(s.c_str() + comma + 1, "%lf", &v) == 1 && v > 0 && v < 100) points = v;
  }
  // The picture does not grow with the system font, so a large application font takes 1.5 points
  // off: 10 becomes 8.5.
  if (QFontMetrics(QApplication::font()).height() > 16) points -= 1.5;
  f.setPointSizeF(points);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

// --- the splash window ----------------------------------------------------------

CUiSplashWnd::CUiSplashWnd() : timers_([this](int id) { OnTimer(id); }) {}

CUiSplashWnd::~CUiSplashWnd() {
  // The timers call back into this object, so they stop first. The label has no parent that would
  // delete it.
  timers_.KillAll();
  delete window_.data();
}

bool CUiSplashWnd::Create(unsigned display_ms) {
  display_ms_ = display_ms;
  picture_ = BrandPicture(QSize(400, 240));
  if (picture_.isNull()) return false;
  {
    // The inner block ends the painter before picture_ is given to the label.
    QPainter p(&picture_);
    p.setBackgroundMode(Qt::TransparentMode);
    QFont bold = TextFont(40149, true);
    QFont normal = TextFont(40149, false);
    p.setFont(bold);
    p.setPen(Qt::black);
    // The point gives the left end of the baseline, not the top of the text.
    p.drawText(TextPoint(40135), QString::fromStdString(VersionText()));
    p.setFont(normal);
    p.setPen(Qt::white);
    const QPoint lines = TextPoint(40137);
    QFontMetrics m(normal);
    p.drawText(lines, QString::fromStdString(text(40129)));
    p.drawText(lines + QPoint(0, m.height() + m.leading()), QString::fromStdString(text(40130)));
  }
  auto* w = new QLabel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  w->setObjectName("splash");
  w->setPixmap(picture_);
  w->setFixedSize(picture_.size());
  w->setCursor(Qt::ArrowCursor);
  window_ = w;
  return true;
}

void CUiSplashWnd::Show() {
  if (!window_) return;
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect r = window_->rect();
    // Centres on the available area, which leaves out task bars and docks.
    r.moveCenter(s->availableGeometry().center());
    window_->move(r.topLeft());
  }
  window_->show();
  // Paints at once instead of waiting for the event loop, which may not run while the program
  // starts.
  window_->repaint();
  shown_ms_ = platform::now_ms();
  timers_.SetTimer(kSplashTimer, display_ms_);
}

bool CUiSplashWnd::IsVisible() const { return window_ && window_->isVisible(); }

// Goes by the clock, so it holds even when the timer message is late: shown at 5000 for 3000 ms,
// it is true from 8000 on.
bool CUiSplashWnd::Expired() const { return platform::now_ms() - shown_ms_ >= display_ms_; }

void CUiSplashWnd::OnTimer(int id) {
  if (id != kSplashTimer) return;
  // Stopped at its first tick, so it hides the window once per Show.
  timers_.KillTimer(kSplashTimer);
  if (window_) window_->hide();
  // The tick can come before there is a main frame, so each step is checked. The frame is then
  // asked to repaint.
  if (ui::Application* app = ui::Application::instance())
    if (app->GetMainFrame() && app->GetMainFrame()->window()) app->GetMainFrame()->window()->update();
}

// --- the About box -----------------------------------------------------------------

CUiAboutDlg::CUiAboutDlg(QWidget* parent) : ui::Dialog(resources(), IDD_ABOUT, parent) {}

bool CUiAboutDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  // 160 by 96 keeps the 5 to 3 shape of the 400 by 240 splash picture.
  if (auto* pic = item<QLabel>(1001)) pic->setPixmap(BrandPicture(QSize(160, 96)));
  SetDlgItemText(1002, VersionText());
  if (auto* label = item<QLabel>(1002)) label->setFont(TextFont(40149, true));
  QWidget* list = GetDlgItem(1000);
  for (int id : {40129, 40130, 61489}) ui::AddString(list, text(id));
  // A whole number of lines, and room for a horizontal scroll bar.
  if (auto* lw = qobject_cast<QListWidget*>(list); lw && lw->count() > 0) {
    // Takes the first row's height for all rows, which fits as they are plain lines of text in one
    // font.
    const int lines = lw->sizeHintForRow(0) * lw->count();
    lw->setFixedHeight(lines + 2 * lw->frameWidth() + lw->horizontalScrollBar()->sizeHint().height());
    // The dialog is resized after the list has its fixed height, so the window follows it.
    if (QWidget* top = widget()) top->adjustSize();
  }
  return true;
}

}  // namespace dravik32
