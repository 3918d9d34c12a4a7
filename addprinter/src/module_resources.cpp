// What the engine reads of the modules loaded in the process: the version
// resource of a library and the bitmap resources of a module.
#include <link.h>

#include <QBuffer>
#include <QImage>
#include <QPixmap>

#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "quenlin.h"

namespace text = platform::text;

namespace {

// The version note every library of the suite carries
// (platform/file_version_note.cpp): owner, type and the fixed file
// information record it holds.
constexpr std::string_view kNoteOwner{"Brelloc\0", 8};
constexpr uint32_t kNoteFileVersion = 1;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr size_t kFixedInfoSize = 52;

// Whether a loaded file is the module of that name: its file name, without
// case; a name without an extension means a library (".DLL"). The build
// names a library lib<name>.so; it answers to the Windows name it is
// installed under as well.
bool is_module(std::string_view path, const std::string& wanted) {
  const size_t slash = path.rfind('/');
  const std::string file = text::upper(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  if (file.empty()) return false;
  if (file == wanted) return true;
  if (file.size() > 6 && file.starts_with("LIB") && file.ends_with(".SO"))
    return file.substr(3, file.size() - 6) + ".DLL" == wanted;
  return false;
}

struct Lookup {
  std::string wanted;
  bool found = false;   // the module is loaded
  bool block = false;   // it carries the version note
  bool root = false;    // the note holds a fixed file information record
  uint32_t ms = 0, ls = 0;
};

uint32_t align_up(uint32_t n, uint32_t a) { return (n + a - 1) / a * a; }

// Reads the notes of one PT_NOTE segment, bounded by the segment.
void read_notes(std::span<const uint8_t> seg, uint32_t alignment, Lookup& l) {
  size_t at = 0;
  while (seg.size() - at >= 12) {
    const uint32_t name_size = platform::u32le_at(seg, at);
    const uint32_t desc_size = platform::u32le_at(seg, at + 4);
    const uint32_t type = platform::u32le_at(seg, at + 8);
    at += 12;
    if (name_size > seg.size() - at) return;
    const size_t name_at = at;
    at += align_up(name_size, alignment);
    if (at > seg.size() || desc_size > seg.size() - at) return;
    const std::span<const uint8_t> desc = seg.subspan(at, desc_size);
    at += align_up(desc_size, alignment);
    const std::string_view owner(reinterpret_cast<const char*>(seg.data() + name_at), name_size);
    if (owner != kNoteOwner || type != kNoteFileVersion) continue;
    l.block = true;
    if (desc.size() < kFixedInfoSize || platform::u32le_at(desc, 0) != kFixedInfoSignature) continue;
    l.root = true;
    l.ms = platform::u32le_at(desc, 8);
    l.ls = platform::u32le_at(desc, 12);
    return;
  }
}

int visit(dl_phdr_info* info, size_t, void* data) {
  auto& l = *static_cast<Lookup*>(data);
  if (!info->dlpi_name || !is_module(info->dlpi_name, l.wanted)) return 0;
  l.found = true;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum && !l.root; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const auto* start = reinterpret_cast<const uint8_t*>(info->dlpi_addr + ph.p_vaddr);
    read_notes({start, static_cast<size_t>(ph.p_memsz)}, ph.p_align == 8 ? 8 : 4, l);
  }
  return 1;
}

}  // namespace

int GetDllVersionInfo(const std::string& module, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
  Lookup l;
  l.wanted = text::upper(module);
  if (l.wanted.empty()) return 0;
  if (l.wanted.find('.') == std::string::npos) l.wanted += ".DLL";
  dl_iterate_phdr(visit, &l);
  if (!l.found || !l.block || !l.root) return 0;
  a = l.ms >> 16;
  b = l.ms & 0xFFFF;
  c = l.ls >> 16;
  d = l.ls & 0xFFFF;
  return 1;
}

QPixmap LoadResourceBitmap(const platform::ui::Module& module, int id, std::vector<uint32_t>& palette) {
  palette.clear();
  const std::vector<uint8_t>* dib = module.bitmap(id);
  if (!dib || dib->size() < 40) return {};
  const uint32_t header = platform::u32le_at(*dib, 0);
  // The colour table follows the header inside the resource, or the
  // resource is no bitmap.
  if (header < 40 || header > dib->size() || DIBNumColors(dib->data()) > 256 ||
      PaletteSize(dib->data()) > dib->size() - header)
    return {};
  // A bitmap file is the packed bitmap behind a 14-byte file header.
  platform::ByteWriter w;
  w.u8('B').u8('M').u32le(static_cast<uint32_t>(14 + dib->size())).u32le(0);
  w.u32le(14 + header + PaletteSize(dib->data()));
  w.bytes(dib->data(), dib->size());
  const std::vector<uint8_t> file = w.take();
  const QImage image = QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
  if (image.isNull()) return {};
  int colours = 0;
  palette = CreateDIBPalette(dib->data(), colours);
  return QPixmap::fromImage(image);
}
