// Adding the printer, the default printer, the test page and the LPT port
// capture for DOS programs; the bitmap helpers of the test page.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <fstream>
#include <iterator>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "platform/ui_frame.h"
#include "quenlin.h"
#include "resources.h"
#include "spool.h"

namespace sp = platform::spooler;
namespace text = platform::text;
namespace ui = platform::ui;
namespace fs = std::filesystem;
using namespace quenlin;

namespace {

constexpr uint32_t kAttributeBidi = 0x800;
// Where the test page's device context draws before the page is spooled.
thread_local std::string t_test_page_file;

using VendorSetupFn = void (*)(void* window, void* printer, const char* printer_name, int flags);

// The driver's vendor setup entry, from its library in the printer driver
// folder (a plain file name only: the INF cannot point it elsewhere).
void run_vendor_setup(const std::string& library, const std::string& entry, sp::HANDLE printer,
                      const std::string& name) {
  // These checks keep the path inside the driver folder. A missing folder entry, a failed load or
  // an absent entry point ends the call silently, and the printer is kept.
  if (library.find_first_of("/\\") != std::string::npos || library == "." || library == "..") return;
  const auto dir = fs::path(spool::driver_directory());
  auto found = platform::paths::find_nocase(dir, library);
  if (!found) return;
  // The library stays loaded, as the driver may call back into it.
  void* lib = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return;
  auto fn = reinterpret_cast<VendorSetupFn>(::dlsym(lib, entry.c_str()));
  if (fn) fn(nullptr, printer, name.c_str(), 0);
}

// The top byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted by
// 24 as an int would run into the sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

int CAddPrinterData::MakeAddPrinterCall() {
  const std::string port = GetVisiblePortName();
  // SetSelectedModel fills m_FullModelName only when the model name had to be cut. Otherwise it is
  // empty here, and the short name serves as the driver name.
  if (m_FullModelName.empty()) m_FullModelName = m_SelectedModel;
  {
    // The suite's monitors read newly written port keys on this request.
    uint32_t needed = 0, count = 0;
    // The first call only learns the size, and the result of the second is dropped, since the
    // request itself is what matters. The buffer gets at least one byte so that data() is a real
    // pointer even when no ports are listed.
    sp::EnumPorts(nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<uint8_t> buf(needed ? needed : 1);
    sp::EnumPorts(nullptr, 2, buf.data(), needed, &needed, &count);
  }
  // A packaged driver brings its own print processor and data type. For a driver already on the
  // system they are copied from the first printer that uses it, along with the driver's language
  // monitor. If no printer uses it, the defaults set here stand.
  std::string processor = "winprint", data_type = "RAW";
  if (m_DriverPackaged) {
    if (!m_PrintProcessor.empty()) processor = m_PrintProcessor;
    if (!m_DataType.empty()) data_type = m_DataType;
  } else {
    for (const auto& p : spool::printers()) {
      if (!text::equal_nocase(p.driver, m_FullModelName)) continue;
      processor = p.print_processor;
      data_type = p.data_type;
      for (const auto& d : spool::drivers())
        if (text::equal_nocase(d.name, m_FullModelName)) m_LanguageMonitor = d.monitor;
      break;
    }
  }
  uint32_t attributes = sp::PRINTER_ATTRIBUTE_LOCAL;
  // Bidirectional support is asked about only on the Windows 95 family, and after the lookup
  // above, which may have just set m_LanguageMonitor.
  if ((m_WhichOS == kOsWin95 || m_WhichOS == kOsWin98 || m_WhichOS == kOsWinME) &&
      IsDriverBidiAttributeSet(m_1284Manufacturer, m_1284Model, m_LanguageMonitor) == 1)
    attributes |= kAttributeBidi;

  // The info record holds plain char pointers, so these strings must outlive both the AddPrinter
  // and the SetPrinter call and must not be reassigned between them.
  std::string printer_name = m_PrinterName, driver = m_FullModelName;
  // In monitor mode the printer is first created on LPT1: and moved to its real port by SetPrinter
  // below. In LPR mode both names are the same, so the second call sets the same port again.
  std::string add_port = m_PrintMode == kPrintModeMonitor ? std::string("LPT1:") : port;
  sp::PRINTER_INFO_2 info{};
  info.pPrinterName = printer_name.data();
  info.pPortName = add_port.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = data_type.data();
  info.Attributes = attributes;
  info.Priority = m_PrintMode == kPrintModeLpr ? 1 : 0;

  bool ok = false;
  if (sp::HANDLE h = sp::AddPrinter(nullptr, 2, reinterpret_cast<const uint8_t*>(&info))) {
    // The vendor entry runs while the handle from AddPrinter is still open, and before the printer
    // is switched to its visible port.
    if (!m_VendorSetup.empty() && !m_VendorSetupEntry.empty())
      run_vendor_setup(m_VendorSetup, m_VendorSetupEntry, h, m_PrinterName);
    sp::ClosePrinter(h);
    sp::PRINTER_DEFAULTS defaults{nullptr, nullptr, sp::PRINTER_ALL_ACCESS};
    if (sp::OpenPrinter(m_PrinterName.c_str(), &h, &defaults)) {
      std::string visible = port;
      info.pPortName = visible.data();
      ok = sp::SetPrinter(h, 2, reinterpret_cast<const uint8_t*>(&info), 0) != 0;
      // The error is saved around ClosePrinter, which may overwrite it, because the failure report
      // below reads it again.
      const uint32_t e = sp::GetLastError();
      sp::ClosePrinter(h);
      sp::SetLastError(e);
    }
  }
  if (ok) return 1;
  const uint32_t e = sp::GetLastError();
  // Behind the progress dialog only the status and the code travel on, and the dialog builds its
  // own text. The text given here is for the message box.
  HandleError(ui::format_message(str(26), {m_FullModelName, DebugWin32ErrorCode(e)}), kStatusPrinterFailed, e);
  m_LastWin32Err = e;
  return 0;
}

void CAddPrinterData::SetAsDefaultPrinter() {
  // The entry joins name, driver and port with commas. A printer Office with driver base DRV on an
  // LPR queue gives "Office, DRV, host:queue". If it can't be written, the spooler's default is
  // left alone too.
  const std::string entry = ui::format_message("%s, %s, %s", {m_PrinterName, m_DriverFileBase, GetVisiblePortName()});
  if (!platform::profile::write_string("WIN.INI", str(16), str(17), entry)) return;
  // What WM_WININICHANGE told every program: the spooler now names it.
  if (m_WhichOS != kOsOther) sp::SetDefaultPrinter(m_PrinterName.c_str());
}

ui::PrintContext* CAddPrinterData::GetPrintDC() {
  // A context of the new printer itself: the default printer stays as it is.
  platform::paths::ensure_dir(platform::paths::temp_dir());
  std::string tmpl = (platform::paths::temp_dir() / "testpage-XXXXXX").string();
  // mkstemp replaces the X's in tmpl with the name it created, so tmpl is the real path from here
  // on. The descriptor is closed because the print context is given the file by name.
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return nullptr;
  ::close(fd);
  // PrintTestPage picks the path up right after this call on the same thread. It also owns the
  // returned context and removes the file.
  t_test_page_file = tmpl;
  ui::PrinterChoice choice;
  choice.printer_name = m_PrinterName;
  choice.output_file = tmpl;
  return new ui::PrintContext(choice, 300);
}

// The page is drawn into a temporary file, read back, and sent to the queue as one RAW job.
// Nothing is returned, so a test page that can't be printed does not stop the installation run.
void CAddPrinterData::PrintTestPage() {
  ui::PrintContext* dc = GetPrintDC();
  if (!dc) return;
  const std::string file = t_test_page_file;
  const bool started = dc->StartDoc(m_TestPageTitle) && dc->StartPage();
  if (started && dc->painter()) {
    QPainter& p = *dc->painter();
    const QRect clip = dc->GetClipBox();
    int pic_w = 0, pic_h = 0;
    if (m_TestPageBitmap && !m_TestPageBitmap->isNull()) {
      const int screen = 96;
      // The scale is a whole number, so pixels are repeated evenly: 300 dots per inch gives 300 /
      // 96 = 3, and 600 gives 6. The inner max prevents a division by zero.
      auto ratio = [&](int printer) { return std::max(1, std::max(screen, printer) / std::max(1, std::min(screen, printer))); };
      pic_w = m_TestPageBitmap->width() * ratio(dc->pixels_per_inch_x());
      pic_h = m_TestPageBitmap->height() * ratio(dc->pixels_per_inch_y());
      p.drawImage(QRect(300, 400, pic_w, pic_h), *m_TestPageBitmap);
    }
    const auto flags = Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop;
    ui::FontSpec title_font;
    title_font.face = "DejaVu Sans";
    title_font.weight = 700;
    // This turns 28 points into device pixels. At 300 per inch, -28 * 300 / 72 gives -116.
    title_font.height = -28 * dc->pixels_per_inch_y() / 72;
    dc->SelectFont(title_font);
    const QString title = QString::fromStdString(text::to_utf8(m_TestPageTitle));
    // The title starts 10 units right of the picture and leaves 300 free at the right edge. With
    // clip.right() at 2400 and a picture 300 wide, the width is 2400 - 300 - 610 = 1490. The huge
    // height only gives the measurement room to wrap.
    QRect box(pic_w + 310, 400, std::max(1, clip.right() - 300 - (pic_w + 310)), 100000);
    const QRect measured = p.boundingRect(box, flags, title);
    p.drawText(QRect(box.left(), 400, box.width(), measured.height() + 16), flags, title);
    // Title and picture both start at 400, so the taller one decides where the body begins. The
    // body's top at b + 700 therefore leaves 300 units below it.
    const int b = std::max(measured.height() + 16, pic_h);

    char host[16] = {};
    std::string machine;
    // A host name that fills the whole buffer may lack its terminator, so it is treated as
    // unknown. The texts without a machine name are then used.
    if (::gethostname(host, sizeof host) == 0 && host[sizeof host - 1] == '\0') machine = text::upper(host);

    dc->SelectFont(ui::FontSpec{.face = "DejaVu Sans"});
    const QRect body(300, b + 700, std::max(1, clip.right() - 600), 100000);
    const std::string message = machine.empty() ? ui::format_message(str(18), {m_SelectedModel})
                                                : ui::format_message(str(28), {m_SelectedModel, machine});
    const QString qmessage = QString::fromStdString(text::to_utf8(message));
    const QRect m = p.boundingRect(body, flags, qmessage);
    p.drawText(body, flags, qmessage);
    const int d = m.height() + 16;
    const std::string details =
        machine.empty() ? ui::format_message(str(19), {m_PrinterName, m_SelectedModel, GetVisiblePortName()})
                        : ui::format_message(str(29), {machine, m_PrinterName, m_SelectedModel, GetVisiblePortName()});
    // The details start one text line below the message. With b = 200 and a message 100 high, d is
    // 116 and the top is 1016 plus the line height.
    const QRect detail_box(300, b + 700 + d + dc->text_height(), body.width(), 100000);
    p.drawText(detail_box, flags, QString::fromStdString(text::to_utf8(details)));
  }
  // EndPage is called only for a page that was started, EndDoc in either case. The context is
  // deleted before the file is read back.
  if (started) dc->EndPage();
  dc->EndDoc();
  delete dc;

  // The page goes to the new printer's queue.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ec;
  // The temporary file is removed before the early return, so a failed start leaves none behind.
  // The error_code overload keeps a failed removal from throwing.
  fs::remove(file, ec);
  if (!started || bytes.empty()) return;
  sp::HANDLE h = nullptr;
  if (!sp::OpenPrinter(m_PrinterName.c_str(), &h, nullptr)) return;
  std::string doc = m_TestPageTitle;
  // The bytes were already rendered for this printer, so the data type RAW tells the spooler to
  // pass them on as they are.
  std::string type = "RAW";
  sp::DOC_INFO_1 di{doc.data(), nullptr, type.data()};
  if (sp::StartDocPrinter(h, 1, reinterpret_cast<const uint8_t*>(&di))) {
    uint32_t written = 0;
    sp::WritePrinter(h, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
    sp::EndDocPrinter(h);
  }
  sp::ClosePrinter(h);
}

namespace {

// Asks which LPT port to capture. The choice is in port only after OK, so the caller checks the
// result of DoModal before reading it.
class CaptureDialog : public ui::Dialog {
 public:
  CaptureDialog(const std::string& remote, QWidget* parent) : ui::Dialog(resources(), kDlgCapture, parent), remote_(remote) {}
  bool OnInitDialog() override {
    for (const char* lpt : {"LPT1", "LPT2", "LPT3"}) ui::AddString(GetDlgItem(kCtlLptPort), lpt);
    ui::SetCurSel(GetDlgItem(kCtlLptPort), 0);
    SetDlgItemText(kCtlRemoteName, text::to_utf8(remote_));
    return true;
  }
  void OnOK() override {
    // The selection is read before the base OnOK ends the dialog.
    port = ui::GetItemText(GetDlgItem(kCtlLptPort), ui::GetCurSel(GetDlgItem(kCtlLptPort)));
    ui::Dialog::OnOK();
  }
  std::string port;

 private:
  std::string remote_;
};

}  // namespace

void CAddPrinterData::CapturePrinterPort(QWidget* parent) {
  // The flag is cleared first, so cancelling or a failed capture leaves it at 0. Cancelling shows
  // no error.
  m_PortCaptured = 0;
  const std::string remote =
      ui::format_message(str(12), {m_DeviceName, m_PasswordShare.empty() ? m_DevicePort : m_PasswordShare});
  CaptureDialog dlg(remote, parent);
  if (dlg.DoModal() != ui::IDOK) return;
  // The spooler connects the port when the share answers as a printer: jobs
  // printed to the port then go to the share.
  if (sp::CapturePort(dlg.port.c_str(), remote.c_str())) {
    m_PortCaptured = 1;
    return;
  }
  HandleError(str(34), kStatusName, 0);
}

// Counts the entries of a bitmap's colour table. A non-zero count at offset 32 wins over the bit
// depth at offset 14: 8 bits with a count of 0 gives 256, with a count of 16 gives 16. Depths
// above 8 bits with no count have no table.
uint32_t DIBNumColors(const uint8_t* header) {
  if (!header) return 0;
  const uint32_t used = le32(header + 32);
  if (used) return used;
  switch (le16(header + 14)) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

uint16_t PaletteSize(const uint8_t* header) { return static_cast<uint16_t>(DIBNumColors(header) * 4); }

std::vector<uint32_t> CreateDIBPalette(const uint8_t* info, int& colours) {
  colours = 0;
  std::vector<uint32_t> out;
  if (!info) return out;
  const unsigned bits = le16(info + 14);
  if (bits > 8) return out;
  // colours reports what the depth allows, while the returned list may be shorter. A 4-bit image
  // announcing 10 entries gives colours = 16 and 10 list items, so index the list by its own size.
  colours = 1 << bits;
  // The colour table holds no more entries than the header announces.
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(colours), DIBNumColors(info));
  // The header begins with its own size, and the colour table follows directly after it.
  const uint8_t* table = info + le32(info);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* q = table + 4 * i;
    // Table entries are stored blue, green, red, and the result is 0x00RRGGBB. The bytes 10 20 30
    // (hex) become 0x302010.
    out.push_back(static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0]);
  }
  return out;
}

int GetDisplayBitsPerPixel() {
  // Without a GUI application or a screen the depth is reported as 0.
  if (!QGuiApplication::instance() || !QGuiApplication::primaryScreen()) return 0;
  return QGuiApplication::primaryScreen()->depth();
}
