/*
 * Runs a status panel inside a page widget that it does not own: child controls are found by
 * object name, and painting and double-clicks are taken over through an event filter. The
 * constructor reads the record, the settings and the picture tables before it chooses pictures,
 * because the choice depends on them. Later refreshes read the front-panel message first and then
 * pick the state picture, which may depend on that message. Button clicks and popup menu choices
 * meet in one command handler, which turns to the host, the printer, the browser, the manager or a
 * dialog. Pictures are kept as decoded images, so a repaint reads no file.
 */
#include "panel.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui_frame.h"
#include "polling.h"
#include "resources.h"
#include "tree.h"

namespace tobrin {

namespace ui = platform::ui;
namespace reg = platform::registry;
namespace text = platform::text;

namespace {

// Shared by all panels of the process; choose_state_picture also reads it to tell the very first
// choice from later ones.
std::atomic<int> g_state_updates{0};

constexpr int kMaxTableEntries = 50;
constexpr size_t kMaxKeyLength = 51, kMaxEntryText = 51;
// Checked against the file's size before the file is read into memory.
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;

constexpr const char* kManagerKey = "SOFTWARE\\Vextral\\Brelloc Manager";
constexpr const char* kDefaultFirmwarePage = "https://www.vextral.com/support/firmware.htm";

// Keys of a section and each key's value, within the profile functions'
// limits: 200 characters of key list, 50 keys, values of 100 characters.
std::vector<std::pair<std::string, std::string>> read_section(const std::string& ini, const std::string& section) {
  char keys[200] = {};
  // With a null key the profile function returns the section's key names back to back, each ended
  // by a zero byte, with an empty name after the last.
  platform::profile::GetPrivateProfileString(section.c_str(), nullptr, "", keys, sizeof keys, ini.c_str());
  std::vector<std::pair<std::string, std::string>> out;
  // Steps over each name and its zero byte: "LPT1" and "COM1" start at offsets 0 and 5, and the
  // empty name at offset 10 ends the loop. The test against the end of the buffer comes before the
  // read of *k.
  for (const char* k = keys; k < keys + sizeof keys && *k && out.size() < kMaxTableEntries; k += std::strlen(k) + 1) {
    char value[101] = {};
    // "Default" stands in for a missing value; parse_state_value turns it into no entry.
    platform::profile::GetPrivateProfileString(section.c_str(), k, "Default", value, sizeof value, ini.c_str());
    // The name is cut only here, after the lookup, which needs the full key.
    out.emplace_back(std::string(k).substr(0, kMaxKeyLength), value);
  }
  return out;
}

// Keeps the order of the settings file, which matters because choose_state_picture takes the first
// entry that matches.
std::vector<StateTableEntry> read_state_table(const std::string& ini, const std::string& section) {
  std::vector<StateTableEntry> out;
  for (const auto& [k, v] : read_section(ini, section))
    if (auto e = parse_state_value(k, v)) out.push_back(std::move(*e));
  return out;
}

bool is_web_address(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty() &&
         url.userInfo().isEmpty();
}

}  // namespace

int state_picture_updates() { return g_state_updates; }

// For `12,"Paper out",3` the result is number 12 and text "Paper out"; what follows the closing
// quote is not read. Without a comma or an opening quote the entry still counts, with an empty
// text.
std::optional<StateTableEntry> parse_state_value(std::string_view key, std::string_view value) {
  if (value == "Default") return std::nullopt;
  StateTableEntry e;
  e.key = std::string(key.substr(0, kMaxKeyLength));
  const size_t comma = value.find(',');
  const std::string number(value.substr(0, comma));
  // The decimal number at the start, as atoi reads it, kept within an int.
  long long n = 0;
  size_t i = 0;
  while (i < number.size() && (number[i] == ' ' || number[i] == '\t')) ++i;
  const bool negative = i < number.size() && number[i] == '-';
  if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
  // Capping n at 2^31 after each digit keeps the next n * 10 far inside a long long, however many
  // digits follow. A text without digits leaves 0.
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) n = std::min<long long>(n * 10 + (number[i] - '0'), 1LL << 31);
  // The cap is one above the largest int, so each sign gets its own limit: "99999999999" becomes
  // 2147483647 and "-99999999999" becomes -2147483648.
  e.number = static_cast<int>(negative ? std::max(-n, -(1LL << 31)) : std::min(n, (1LL << 31) - 1));
  if (comma == std::string_view::npos) return e;
  const std::string_view rest = value.substr(comma + 1);
  const size_t open = rest.find('"');
  if (open == std::string_view::npos) return e;
  const size_t close = rest.find('"', open + 1);
  // A text whose closing quote is missing runs to the end of the value.
  const std::string_view quoted = rest.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  e.text = std::string(quoted.substr(0, kMaxEntryText));
  return e;
}

// Two lookups: the "Model" section maps the model's key to a section name, and that name leads to
// the tables. With model 12 and "Model1=ABC", the sections read are "ABC", "ABC-Port-Status" and
// "ABC-Front-Panel".
PictureTables read_picture_tables(const std::string& ini, int model) {
  PictureTables t;
  // The model numbers and the key numbers do not run in the same order, so the mapping is spelled
  // out. Another model gives an empty text, which matches no key.
  const char* wanted = model == 12 ? "Model1" : model == 11 ? "Model2" : model == 14 ? "Model3" : model == 13 ? "Model4" : "";
  for (const auto& [k, v] : read_section(ini, "Model")) {
    if (!*wanted || !text::equal_nocase(k, wanted)) continue;
    t.model_found = true;
    t.model_section = v.substr(0, kMaxKeyLength);
    break;
  }
  // Without a section name the suffixes alone would be looked up as sections, so the tables stay
  // empty.
  if (!t.model_found) return t;
  t.ports = read_section(ini, t.model_section);
  t.port_status = read_state_table(ini, t.model_section + "-Port-Status");
  t.front_panel = read_state_table(ini, t.model_section + "-Front-Panel");
  return t;
}

std::optional<QImage> decode_picture(const QByteArray& bytes) {
  // 14 bytes is the size of a bitmap's file header, which starts with "BM". Naming the format in
  // the load below keeps Qt from trying its other image decoders.
  if (bytes.size() < 14 || !bytes.startsWith("BM")) return std::nullopt;
  QImage image;
  if (!image.loadFromData(bytes, "BMP") || image.isNull()) return std::nullopt;
  return image;
}

std::string firmware_update_address() {
  std::string address;
  // A failed read and an empty value are treated alike.
  if (reg::read_string(reg::HKEY_LOCAL_MACHINE, kSnapinKey, "Firmware Update Page", &address) != 0 || address.empty())
    address = kDefaultFirmwarePage;
  return address;
}

// --- the panel ---------------------------------------------------------------------

std::unique_ptr<CPrinterStatusPanel> CPrinterStatusPanel::Create(QWidget* page, const PanelSetup& setup,
                                                                 std::atomic<uint32_t>& interval_ms) {
  if (!page) return nullptr;
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<CPrinterStatusPanel>(new CPrinterStatusPanel(page, setup, interval_ms));
}

// interval_ms is kept by reference and must outlive the panel. It is written here from the
// settings and again when the interval dialog ends with OK.
CPrinterStatusPanel::CPrinterStatusPanel(QWidget* page, const PanelSetup& setup, std::atomic<uint32_t>& interval_ms)
    : page_(page), setup_(setup), interval_ms_(interval_ms), reader_(setup.session, setup.printer) {
  page->installEventFilter(this);
  // A child's paint events go to the child and not to the page, so the message control needs the
  // filter as well.
  if (QWidget* m = control(kPanelMessage)) m->installEventFilter(this);
  reader_.ReadDeviceRecord(record_);

  const PollingInterval interval = read_polling_interval(setup_.settings_folder);
  interval_ms_ = interval.ms;
  if (!interval.customizable) enable(kButtonInterval, false);

  tables_ = read_picture_tables(setup_.settings_folder + "/Tobrin.INI", setup_.model);
  read_front_panel();
  // Forced, because the state code may equal the initial 0 of last_state_code_ and would then
  // count as unchanged, leaving no picture.
  choose_state_picture(true);
  load_model_picture();
  find_manager();
  bool extra = false;
  // Both the call and its answer must be good; otherwise commands 1007 and 1035 keep to their
  // reduced form.
  if (reader_.ReadPrinterInformation(setup_.printer_text, extra) == 0 && extra) extra_actions_ = true;
  reader_.ReadPauseAndSpooling(paused_, spooling_off_);
  // Each caption goes with its flag, here and in OnCommand, so the two must change together.
  set_text(kButtonPause, load_string(paused_ ? 2050 : 2049));
  set_text(kButtonSpooling, load_string(spooling_off_ ? 163 : 164));

  // Controls that the page lacks, or that are not buttons, are skipped. The id is captured by
  // value, since the loop variable is gone when a click comes.
  for (int id : {1002, 1050, 1001, 1007, 1035, 1018, 1034, kButtonPause, kButtonSpooling, kButtonDetails,
                 kButtonInterval})
    if (auto* b = qobject_cast<QAbstractButton*>(control(id)))
      connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
}

CPrinterStatusPanel::~CPrinterStatusPanel() {
  // page_ turns null when the page is destroyed first; there is then nothing left to detach from.
  if (!page_) return;
  page_->removeEventFilter(this);
  if (QWidget* m = control(kPanelMessage)) m->removeEventFilter(this);
  for (auto* b : page_->findChildren<QAbstractButton*>()) disconnect(b, nullptr, this, nullptr);
  page_->update();
}

// Control 1002 is the child named "ctl_1002". Callers must expect null, both for a missing child
// and for a page that is gone.
QWidget* CPrinterStatusPanel::control(int id) const {
  return page_ ? page_->findChild<QWidget*>(QStringLiteral("ctl_%1").arg(id)) : nullptr;
}

// Maps to page coordinates, so it also holds for controls nested in other widgets. A missing
// control gives an empty rectangle, which no double-click can hit.
QRect CPrinterStatusPanel::area(int id) const {
  QWidget* w = control(id);
  if (!w || !page_) return {};
  return QRect(w->mapTo(page_.data(), QPoint(0, 0)), w->size());
}

void CPrinterStatusPanel::set_text(int id, const std::string& t) {
  if (auto* b = qobject_cast<QAbstractButton*>(control(id))) b->setText(QString::fromStdString(t));
}

void CPrinterStatusPanel::enable(int id, bool on) {
  if (QWidget* w = control(id)) w->setEnabled(on);
}

// The message is painted by its own widget, while the pictures are painted on the page itself, so
// those need the page's area updated.
void CPrinterStatusPanel::redraw(int id) {
  ++redraws_;
  if (id == kPanelMessage) {
    if (QWidget* w = control(id)) w->update();
    return;
  }
  if (page_) page_->update(area(id));
}

void CPrinterStatusPanel::host(int action) {
  if (setup_.callback) setup_.callback(page_.data(), action, 0, 0, 0);
}

// Joins the lines of panel 1 with line breaks and tells whether the result differs from the last
// one. If no such line comes back, an earlier message is replaced by an empty one, which counts as
// a change.
bool CPrinterStatusPanel::read_front_panel() {
  std::string joined;
  for (const auto& line : reader_.ReadFrontPanel()) {
    if (line.panel != 1) continue;
    if (!joined.empty()) joined += "\n";
    joined += line.text;
  }
  if (joined == message_) return false;
  message_ = joined;
  return true;
}

// Tries the front-panel table first, by the start of the message and without regard to case, and
// asks for the state code only when no entry fits. Returns true when the picture area needs a
// redraw.
bool CPrinterStatusPanel::choose_state_picture(bool force) {
  const StateTableEntry* chosen = nullptr;
  for (const auto& e : tables_.front_panel)
    if (!e.key.empty() && text::starts_with_nocase(message_, e.key)) {
      chosen = &e;
      break;
    }
  if (!chosen) {
    const int before = last_state_code_;
    last_state_code_ = reader_.ReadStateCode();
    if (!force && before == last_state_code_) return false;
    for (const auto& e : tables_.port_status)
      if (e.number == last_state_code_) {
        chosen = &e;
        break;
      }
  }
  if (chosen) {
    // The same number means the same file, so the picture is not loaded again.
    if (chosen->number == shown_number_) return false;
    char name[32];
    // Number 7 gives "0007.bmp". The buffer also holds the longest int with its sign and the
    // suffix.
    std::snprintf(name, sizeof name, "%04d.bmp", chosen->number);
    load_picture_file(name, state_picture_);
    shown_number_ = chosen->number;
    if (chosen->text.empty() || (g_state_updates == 0 && chosen->number == 1)) {
      enable(kButtonDetails, false);
      description_.clear();
    } else {
      enable(kButtonDetails, true);
      description_ = chosen->text;
    }
    ++g_state_updates;
    return true;
  }
  // No table entry fits. Only the forced first call then sets a general picture: a built-in one
  // for a nonzero code, a file for code 0.
  if (!force) return false;
  if (last_state_code_ != 0) {
    state_picture_ = load_bitmap(2308);
    ++picture_loads_;
  } else {
    load_picture_file("0001.bmp", state_picture_);
  }
  return true;
}

// The built-in picture is set first and a file named in the settings may replace it, so a missing
// or unreadable file still leaves a picture. Model 12 on port 2 starts with 2146 and then looks
// for the key "LPT2".
void CPrinterStatusPanel::load_model_picture() {
  const int model = setup_.model, port = setup_.port;
  int id = 2117;
  if (model == 11) id = 2132;
  else if (model == 12) id = port == 1 ? 2145 : port == 2 ? 2146 : port == 3 ? 2144 : 2131;
  else if (model == 13) id = 2130;
  else if (model == 14) id = port == 1 ? 2142 : port == 2 ? 2143 : port == 3 ? 2141 : 2129;
  model_picture_ = load_bitmap(id);
  const char* key = port == 1 ? "LPT1" : port == 2 ? "LPT2" : port == 3 ? "COM1" : nullptr;
  // Other ports have no key in the table and keep the built-in picture.
  if (!key) return;
  for (const auto& [k, file] : tables_.ports)
    if (text::equal_nocase(k, key)) {
      load_picture_file(file, model_picture_);
      return;
    }
}

// On failure `into` keeps its former image. The count goes up for failed loads too.
bool CPrinterStatusPanel::load_picture_file(const std::string& name, QImage& into) {
  ++picture_loads_;
  // A name from the settings file stays inside the picture folder.
  const bool plain = !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                     name != "." && name != "..";
  const std::string full = setup_.picture_folder + "/" + name;
  QFile f(QString::fromStdString(full));
  // The name is tested before the open, so a refused name never reaches the file system; it gets
  // the same message as a missing file.
  if (!plain || !f.open(QIODevice::ReadOnly)) {
    ui::messages().Show("File not found " + full, "", ui::MB_OK);
    return false;
  }
  // A file that is too large or does not decode is passed over without a message.
  if (f.size() > kMaxPictureBytes) return false;
  auto image = decode_picture(f.readAll());
  if (!image) return false;
  into = *image;
  return true;
}

void CPrinterStatusPanel::find_manager() {
  std::string dir;
  // manager_found_ tells only that the registry names a usable folder, not that the program is
  // there.
  manager_found_ = reg::read_string(reg::HKEY_LOCAL_MACHINE, kManagerKey, "InstallDir", &dir) == 0 && !dir.empty() &&
                   dir.size() <= 255;
  if (!manager_found_) return;
  manager_dir_ = dir;
  namespace fs = std::filesystem;
  // The manager as installed here, or under its Windows name.
  auto found = platform::paths::find_nocase(dir, "dravik32");
  if (!found) found = platform::paths::find_nocase(dir, "Dravik32.exe");
  // With neither file present a path is still built, so start_manager fails at the start and shows
  // its own message.
  manager_path_ = found ? found->string() : (fs::path(dir) / "Dravik32.exe").string();
}

void CPrinterStatusPanel::open_web(const std::string& address, int failure_message) {
  // Only an http(s) address the printer gave opens, and only in the browser.
  if (!is_web_address(address) || !QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode)))
    ui::messages().Show(res(), failure_message, ui::MB_OK);
}

void CPrinterStatusPanel::start_manager() {
  if (!manager_found_) {
    ui::messages().Show(res(), 2018, ui::MB_OK);
    return;
  }
  platform::process::StartRequest request{manager_path_, {}, manager_dir_};
  if (!platform::process::start(request).ok()) ui::messages().Show(res(), 162, ui::MB_OK);
}

// Opens the menu at the button's lower left corner. The chosen item goes through OnCommand like a
// click, which is how commands 910 to 912 arrive; 0 means nothing was chosen.
void CPrinterStatusPanel::popup(int button, int menu) {
  QWidget* b = control(button);
  if (!b) return;
  ui::PopupMenu m(res(), menu, 0);
  if (!m.valid()) return;
  const int chosen = m.Track(b->mapToGlobal(QPoint(0, b->height())), page_.data());
  if (chosen) OnCommand(chosen);
}

void CPrinterStatusPanel::OnCommand(int id) {
  const std::string web = text::to_utf8(text::field_view(record_.web_address));
  switch (id) {
    case 1002: host(203); break;
    case 1050: host(200); break;
    case 1001:
      host(202);
      // Tested after the callback, since the host may have closed the page in it. repaint() draws
      // at once instead of waiting for the event loop.
      if (page_) page_->repaint();
      break;
    case 1007:
      if (extra_actions_) host(201);
      else ui::messages().Show(res(), 2016, ui::MB_OK);
      break;
    case 1035: popup(1035, extra_actions_ ? 200 : 201); break;
    case 1018: popup(1018, manager_found_ ? 2118 : 2126); break;
    case 1034: open_web(web + "/status.htm", 162); break;
    case 910:
      // The prefix alone means that no address is set, which has its own message.
      if (web == "http://") ui::messages().Show(res(), 2017, ui::MB_OK);
      else open_web(web, 162);
      break;
    case 911: open_web(firmware_update_address(), 162); break;
    case 912: start_manager(); break;
    case kButtonPause:
      // The flag, read from the printer once in the constructor and then kept here, decides which
      // operation is sent.
      if (paused_) {
        set_text(kButtonPause, load_string(2049));
        paused_ = false;
        reader_.SendPrinterOperation(Operation::Resume);
      } else {
        set_text(kButtonPause, load_string(2050));
        paused_ = true;
        reader_.SendPrinterOperation(Operation::Pause);
      }
      break;
    case kButtonSpooling:
      if (spooling_off_) {
        set_text(kButtonSpooling, "Disable Spooling");
        spooling_off_ = false;
        reader_.SendPrinterOperation(Operation::EnableSpooling);
      } else {
        set_text(kButtonSpooling, "Enable Spooling");
        spooling_off_ = true;
        reader_.SendPrinterOperation(Operation::DisableSpooling);
      }
      break;
    case kButtonDetails: {
      CPrinterDetailsDlg dlg(description_, page_ ? page_->window() : nullptr);
      dlg.DoModal();
      break;
    }
    case kButtonInterval: {
      CPollingIntervalDlg dlg(interval_ms_, page_ ? page_->window() : nullptr);
      // The dialog accepts 1 to 1000 seconds, so the product is at most 1,000,000. Cancel leaves
      // the interval as it was.
      if (dlg.DoModal() == ui::IDOK) interval_ms_ = static_cast<uint32_t>(dlg.seconds()) * 1000;
      break;
    }
    default: break;
  }
}

void CPrinterStatusPanel::Refresh() {
  if (read_front_panel()) redraw(kPanelMessage);
  // Unforced, so a state that no table entry describes keeps the picture already shown.
  if (choose_state_picture(false)) redraw(kStatePicture);
}

void CPrinterStatusPanel::paint_page() {
  QPainter p(page_.data());
  // The image is scaled to the size of its control.
  if (!state_picture_.isNull()) p.drawImage(area(kStatePicture), state_picture_);
  if (!model_picture_.isNull()) p.drawImage(area(kModelPicture), model_picture_);
}

void CPrinterStatusPanel::paint_message(QWidget* w) {
  QPainter p(w);
  p.fillRect(w->rect(), Qt::white);
  p.setPen(Qt::red);
  p.drawText(w->rect().adjusted(2, 2, -2, -2), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
             QString::fromStdString(message_));
}

bool CPrinterStatusPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The filter sees every event of both widgets; all but these two kinds pass on untouched.
  if (type != QEvent::Paint && type != QEvent::MouseButtonDblClick) return false;
  if (!page_) return false;
  if (type == QEvent::Paint) {
    if (watched == page_.data()) {
      paint_page();
      // False lets the page's own painting follow. The message control's paint returns true
      // instead, since its own drawing would cover the text.
      return false;
    }
    if (watched == control(kPanelMessage)) {
      paint_message(static_cast<QWidget*>(watched));
      return true;
    }
    return false;
  }
  if (watched != page_.data()) return false;
  // The position is relative to the page, as are the rectangles from area().
  const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
  if (area(kModelPicture).contains(at)) {
    open_web(text::to_utf8(text::field_view(record_.web_address)), 2019);
    return true;
  }
  if (area(kStatePicture).contains(at)) {
    // Port 3, the one with the key "COM1", gets a message in place of the information tree.
    if (setup_.port == 3) {
      ui::messages().Show(res(), 2020, ui::MB_OK);
    } else {
      CPrinterInfoTreeDlg dlg(setup_.session, setup_.printer);
      dlg.DoModal();
    }
    return true;
  }
  return false;
}

}  // namespace tobrin
