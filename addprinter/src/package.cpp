// The automatic printer setup package: the settings file MassInst.mwi, the
// files another workstation needs, and the self-extracting program made of
// the stub, a cabinet of those files, the cabinet's SHA-256 and its offset.
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/cabinet.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "quenlin.h"
#include "resources.h"
#include "spool.h"

namespace cabinet = platform::cabinet;
namespace paths = platform::paths;
namespace text = platform::text;
namespace fs = std::filesystem;
using namespace quenlin;

namespace {

// Dependent-file names are relative to the driver folder, Windows style.
fs::path windows_relative(const fs::path& base, const std::string& rel) {
  std::string s = rel;
  for (char& c : s)
    if (c == '\\') c = '/';
  return base / s;
}

// Cuts a NUL-separated list into its items and drops empty ones, so a closing double NUL adds
// nothing and the last item needs no NUL after it. For "a.dll\0b.dll\0\0" (13 bytes) the items
// start at 0 and 6; the empty item at 12 is skipped and start reaches 13, which ends the loop.
std::vector<std::string> split_nul(const std::string& multi) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < multi.size()) {
    const size_t end = multi.find('\0', start);
    const std::string item = multi.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!item.empty()) out.push_back(item);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Formats the 16 random bytes as 8, 4, 4 and 16 hex digits. The bytes are joined high byte first,
// and the last eight follow the third dash without another one, so the text has 35 characters.
std::string new_guid() {
  uuid_t u;
  uuid_generate(u);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-", static_cast<unsigned>(u[0] << 24 | u[1] << 16 | u[2] << 8 | u[3]),
                static_cast<unsigned>(u[4] << 8 | u[5]), static_cast<unsigned>(u[6] << 8 | u[7]));
  std::string out = buf;
  for (int i = 8; i < 16; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", u[i]);
    out += buf;
  }
  return out;
}

// The length must exceed 4: this keeps size() - 4 from wrapping on short names, and a file called
// just ".inf" does not count.
bool is_inf_name(const std::string& name) {
  return name.size() > 4 && text::equal_nocase(std::string_view(name).substr(name.size() - 4), ".inf");
}

// The owner's write permission decides the read-only flag. When stat fails the file is simply
// marked as archive, and the error is not reported here.
uint32_t file_attributes(const fs::path& p) {
  struct ::stat st {};
  uint32_t a = cabinet::kArchive;
  if (::stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) a |= cabinet::kReadOnly;
  return a;
}

}  // namespace

// Builds the whole settings text in memory with CRLF line ends and hands it over in one call;
// returns 1 when the file was replaced, else 0. Sections made by the section helper have one value
// line and a blank line even when the value is empty, so the layout does not shift with missing
// settings.
int CAddPrinterData::WriteMWIIniFile() {
  std::string out;
  auto line = [&](const std::string& s) { out += s + "\r\n"; };
  auto section = [&](const char* header, const std::string& value) {
    line(header);
    line(value);
    line("");
  };
  line("[Version]");
  // An unknown system still gets a line here, an empty one, so Class=Printer stays the third line
  // of the section.
  if (m_WhichOS == kOsWin95 || m_WhichOS == kOsWin98 || m_WhichOS == kOsWinME) line("Signature=\"$Chicago$\"");
  else if (m_WhichOS == kOsNT40 || m_WhichOS == kOsWin2000) line("Signature=\"$Windows NT$\"");
  else line("");
  line("Class=Printer");
  line("");
  const bool monitor = m_PrintMode == kPrintModeMonitor, lpr = m_PrintMode == kPrintModeLpr;
  // The two address sections serve both kinds of port: device and port for the network monitor,
  // server and queue for LPR. In another print mode both values are empty.
  section("[DeviceName]", monitor ? m_DeviceName : lpr ? m_LprServer : "");
  section("[PortName]", monitor ? m_DevicePort : lpr ? m_LprQueue : "");
  section("[PasswordShare]", m_PasswordShare);
  section("[PrinterName]", m_PrinterName);
  section("[UserPrinterName]", m_UserPrinterName);
  section("[DriverName]", m_SelectedModel);
  section("[DriverSection]", m_DriverSection);
  section("[PrintProcessor]", m_PrintProcessor);
  section("[LanguageMonitor]", m_LanguageMonitor);
  section("[PrintMode]", std::to_string(static_cast<int>(m_PrintMode)));
  line("[CustomInfPath]");
  for (const auto& inf : m_CustomInfs)
    if (inf.usable) line(inf.name);
  line("");
  line("");
  line("[OSType]");
  static const char* kOs[] = {nullptr, "95", "98", "ME", "40", "50"};
  // The system's value is the index into kOs, so the table must keep the order of the kOs
  // constants. The range check also keeps the null first entry from being turned into a string.
  if (m_WhichOS >= kOsWin95 && m_WhichOS <= kOsWin2000) {
    line(kOs[m_WhichOS]);
    line("");
  }
  section("[DefaultPrinter]", m_DefaultPrinter ? "1" : "0");
  section("[TestPage]", m_PrintTestPage ? "1" : "0");
  line("[DependentFiles]");
  for (const auto& f : split_nul(m_DependentFiles)) line(f);
  line("");
  // The GUID is new on each call, so writing the same settings twice gives two different files.
  section("[GUID]", new_guid());
  section("[DriverPackaged]", m_DriverPackaged ? "1" : "0");
  paths::ensure_dir(paths::program_dir());
  return paths::replace_file(paths::program_dir() / str(218), out, 0644) ? 1 : 0;
}

// Appends to out without clearing it. The first entry is the settings file that WriteMWIIniFile
// writes under the same string 218, so that method has to run before the package is built from
// this list.
void CAddPrinterData::GetFullPathNamesOfComponentFiles(std::list<std::string>& out) {
  const fs::path program = paths::program_dir();
  const fs::path system = paths::system_dir();
  // The files under the names they have here: the installers write some
  // in capitals (NOLVIK.DLL), and Windows names them without regard to case.
  const auto in = [](const fs::path& dir, const std::string& name) {
    // A file that is not found stays in the list under its plain joined path, so it is not dropped
    // silently here.
    return paths::find_nocase(dir, name).value_or(dir / name).string();
  };
  out.push_back(in(program, str(218)));
  const fs::path drivers = spool::driver_directory();
  for (const auto& f : split_nul(m_DependentFiles)) out.push_back(windows_relative(drivers, f).string());
  if (!m_HaveDiskFolder.empty()) {
    std::vector<std::string> infs;
    std::error_code ec;
    // With the error code, a folder that cannot be opened yields an empty range and no INFs, where
    // the plain constructor would throw.
    for (const auto& e : fs::directory_iterator(m_HaveDiskFolder, ec))
      if (e.is_regular_file(ec) && is_inf_name(e.path().filename().string())) infs.push_back(e.path().string());
    // Directory order is unspecified; sorting gives the same list for the same folder.
    std::sort(infs.begin(), infs.end());
    out.insert(out.end(), infs.begin(), infs.end());
  }
  // An LPR printer does not use the network port monitor, so its files are left out. Otherwise the
  // NT family takes strings 222 to 224 and the 9x family 219 to 221; an unknown system gets only
  // the DLL from PortMon.
  if (m_PrintMode != kPrintModeLpr) {
    out.push_back(in(paths::resolve_nocase(program, "PortMon"), "Feskol.dll"));
    if (m_WhichOS == kOsNT40 || m_WhichOS == kOsWin2000) {
      for (int id : {222, 223, 224}) out.push_back(in(system, str(id)));
    } else if (m_WhichOS >= kOsWin95 && m_WhichOS <= kOsWinME) {
      for (int id : {219, 220, 221}) out.push_back(in(system, str(id)));
    }
  }
  out.push_back(in(program, "Quenlin.dll"));
  out.push_back(in(program, "Yarvel.dll"));
  out.push_back(in(system, str(226)));
  out.push_back(in(system, str(227)));
  if (m_WhichOS == kOsWin95) {
    out.push_back(in(system, str(228)));
    out.push_back(in(system, str(229)));
  }
  out.push_back(in(program, "printers.dat"));
  if (!m_LanguageMonitorFile.empty()) out.push_back(in(system, m_LanguageMonitorFile));
  // An empty name must be skipped: joined to the directory it would list the directory itself.
  if (!m_PrintProcessorFile.empty())
    out.push_back((fs::path(spool::print_processor_directory()) / m_PrintProcessorFile).string());
}

// The component list is kept as a pointer, so the caller's list must outlive this object. A null
// pointer is accepted here and answered with kNoComponents by MakeSelfExtractingExe.
CSelfExtractor::CSelfExtractor(const std::string& output, const std::list<std::string>* components,
                               const std::string& stub, const std::string& installer)
    : m_Components(components), m_Output(output), m_Stub(stub), m_Installer(installer) {}

bool CSelfExtractor::CreateCabinetFile(std::string& cabinet_path) {
  // A cabinet name of our own choosing, so no file of anyone else's is
  // written through or replaced.
  if (!paths::ensure_dir(paths::temp_dir())) return false;
  // mkstemp writes the chosen name over the six X's, hence the modifiable string. It also creates
  // the file, which stays behind empty for the cabinet builder; the caller has to remove it.
  std::string tmpl = (paths::temp_dir() / "data.cab-XXXXXX").string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  ::close(fd);
  cabinet_path = tmpl;
  return true;
}

// Checks its inputs before creating anything, then builds a temporary cabinet and lets
// AppendStubToCab join it to the stub. Returns 0 or one of the k codes; the temporary cabinet is
// removed on success and on failure.
int CSelfExtractor::MakeSelfExtractingExe() {
  if (m_Output.empty()) return kNoOutput;
  if (!m_Components || m_Components->empty()) return kNoComponents;
  std::string cab;
  if (!CreateCabinetFile(cab)) return kNoCabinet;
  std::vector<cabinet::Input> inputs;
  std::set<std::string> names, files;
  bool ok = true;
  auto add = [&](const fs::path& file, uint32_t extra) {
    const std::string name = file.filename().string();
    std::error_code ec;
    // Resolving links and dots first makes two spellings of one path count as the same file.
    const std::string canonical = fs::weakly_canonical(file, ec).string();
    if (!files.insert(canonical).second) return;  // the same file listed twice goes in once
    // The stub unpacks into one folder: two different files of one name
    // would overwrite each other there.
    if (!names.insert(text::lower(name)).second) ok = false;
    inputs.push_back({name, file, file_attributes(file) | extra});
  };
  // The installer goes in first. If the component list names it too, the second entry is dropped
  // and the one with the run flag remains.
  add(m_Installer, cabinet::kRunAfterExtract);
  for (const auto& c : *m_Components) add(c, 0);
  std::error_code ec;
  // After a name clash the test of ok comes first, so the cabinet is not built at all.
  if (!ok || cabinet::build(cab, inputs, true) != 0) {
    fs::remove(cab, ec);
    return kWriteFailed;
  }
  const int r = AppendStubToCab(cab);
  fs::remove(cab, ec);
  return r == 0 ? 0 : kWriteFailed;
}

// Writes stub, cabinet, 32-byte digest and 4-byte offset, in that order, so a reader can work back
// from the end of the file. With a stub of 100000 bytes and a cabinet of 50000 the offset is
// 100000, stored as A0 86 01 00, and the file has 150036 bytes. The digest covers the cabinet
// only.
int CSelfExtractor::AppendStubToCab(const std::string& cabinet_path) {
  std::ifstream stub(m_Stub, std::ios::binary);
  if (!stub) return kWriteFailed;
  const std::string stub_bytes((std::istreambuf_iterator<char>(stub)), std::istreambuf_iterator<char>());
  // The offset field has 32 bits, so a larger stub could not be described.
  if (stub_bytes.size() > 0xFFFFFFFFu) return kWriteFailed;
  const fs::path out(m_Output);
  const fs::path dir = out.has_parent_path() ? out.parent_path() : fs::path(".");
  // The temporary file lies in the output's own folder so that the rename stays within one file
  // system; an earlier output remains whole until then.
  std::string tmp = (dir / (out.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return kWriteFailed;
  bool ok = true;
  // write may take fewer bytes than asked, so the rest is offered again. After one failure ok
  // stays false and later calls do nothing.
  auto write_all = [&](const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (ok && n > 0) {
      const ssize_t w = ::write(fd, p, n);
      if (w <= 0) ok = false;
      else {
        p += w;
        n -= static_cast<size_t>(w);
      }
    }
  };
  write_all(stub_bytes.data(), stub_bytes.size());
  const uint32_t offset = static_cast<uint32_t>(stub_bytes.size());
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  {
    std::ifstream cab(cabinet_path, std::ios::binary);
    if (!cab) ok = false;
    std::vector<char> block(64000);
    while (ok && cab) {
      // The last read usually comes up short and sets the fail state, yet its bytes count; gcount
      // is therefore used before the stream is tested again.
      cab.read(block.data(), static_cast<std::streamsize>(block.size()));
      const auto n = static_cast<size_t>(cab.gcount());
      if (n == 0) break;
      g_checksum_update(sum, reinterpret_cast<const guchar*>(block.data()), static_cast<gssize>(n));
      write_all(block.data(), n);
    }
    if (cab.bad()) ok = false;
  }
  uint8_t digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  write_all(digest, sizeof digest);
  // Shifting the bytes out fixes little-endian order whatever the host's own order is.
  const uint8_t le[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                         static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 24)};
  write_all(le, sizeof le);
  // The data is flushed before the rename, so the final name is not given to contents still
  // waiting to be written.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  std::error_code ec;
  // mkstemp creates the file for its owner alone, so the mode is widened to make the program
  // readable and runnable by others before it gets its final name.
  if (ok) {
    ::chmod(tmp.c_str(), 0755);
    fs::rename(tmp, out, ec);
    if (ec) ok = false;
  }
  if (!ok) {
    fs::remove(tmp, ec);
    return kWriteFailed;
  }
  fs::remove(cabinet_path, ec);
  return 0;
}
