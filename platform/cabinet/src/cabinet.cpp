// On libgcab. Extraction goes through a private folder: the library writes
// each chosen entry under a name of ours (never the cabinet's own, which
// could climb out of the folder), and the file is then moved to its target.
#include "platform/cabinet.h"

#include <libgcab.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "platform/paths.h"
#include "platform/text.h"

namespace platform::cabinet {
namespace {

// Holds one GObject reference and drops it at the end of the scope, which covers the early
// returns. It must not be copied: both copies would drop the same reference.
template <typename T>
struct GObj {
  T* p = nullptr;
  ~GObj() {
    if (p) g_object_unref(p);
  }
};

// Library calls fill e through its address when they fail; it is freed here, so callers can return
// without looking at it.
struct GErr {
  GError* e = nullptr;
  ~GErr() {
    if (e) g_error_free(e);
  }
};

// Turns the library's file object into an Entry. Attribute bits other than the five named ones are
// dropped, and an entry without a date keeps time 0.
Entry entry_of(GCabFile* f) {
  Entry e;
  e.name = gcab_file_get_name(f) ? gcab_file_get_name(f) : "";
  e.size = gcab_file_get_size(f);
  e.attributes = gcab_file_get_attributes(f) & (kReadOnly | kHidden | kSystem | kArchive | kRunAfterExtract);
  if (GDateTime* dt = gcab_file_get_date_time(f)) {
    std::tm tm{};
    // GLib gives the full year and months from 1, while tm counts years from 1900 and months from
    // 0: March 2024 becomes 124 and 2.
    tm.tm_year = g_date_time_get_year(dt) - 1900;
    tm.tm_mon = g_date_time_get_month(dt) - 1;
    tm.tm_mday = g_date_time_get_day_of_month(dt);
    tm.tm_hour = g_date_time_get_hour(dt);
    tm.tm_min = g_date_time_get_minute(dt);
    tm.tm_sec = g_date_time_get_second(dt);
    // A negative value lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    e.time = std::mktime(&tm);
    g_date_time_unref(dt);
  }
  return e;
}

// Fills the caller's cabinet object and returns 0 or one of the extraction error numbers. A path
// that is missing, is not a regular file or cannot be opened counts as not found.
int load(const fs::path& cab, GCabCabinet* cabinet) {
  std::error_code ec;
  if (!fs::is_regular_file(cab, ec)) return kCabinetNotFound;
  GObj<GFile> file{g_file_new_for_path(cab.c_str())};
  GErr err;
  GObj<GFileInputStream> in{g_file_read(file.p, nullptr, &err.e)};
  if (!in.p) return kCabinetNotFound;
  if (!gcab_cabinet_load(cabinet, G_INPUT_STREAM(in.p), nullptr, &err.e)) {
    return err.e && err.e->code == GCAB_ERROR_FORMAT ? kNotACabinet : kCorruptCabinet;
  }
  return 0;
}

template <typename F>
void for_each_file(GCabCabinet* cabinet, F&& f) {
  GPtrArray* folders = gcab_cabinet_get_folders(cabinet);
  for (guint i = 0; folders && i < folders->len; ++i) {
    GSList* files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
    for (GSList* l = files; l; l = l->next) f(GCAB_FILE(l->data));
    // Frees only the links of the list, not the file objects they point to.
    g_slist_free(files);
  }
}

}  // namespace

// All names and sources are checked before anything is created, so a bad input is reported without
// touching the disk. Names are compared in lower case: A.TXT and a.txt in one cabinet are refused.
int build(const fs::path& out, const std::vector<Input>& inputs, bool compress) {
  std::set<std::string> names;
  for (const Input& in : inputs) {
    if (in.name.empty() || in.name.find_first_of("\\/") != std::string::npos || in.name == "." || in.name == "..")
      return kBuildBadName;
    // Windows file names do not differ by case alone.
    if (!names.insert(text::lower(in.name)).second) return kBuildBadName;
    std::error_code ec;
    if (!fs::is_regular_file(in.file, ec)) return kBuildOpenSource;
  }
  GObj<GCabCabinet> cabinet{gcab_cabinet_new()};
  // This reference is held by a plain pointer, so each way out from here must release it by hand.
  // Once the folder is added, the cabinet keeps its own reference and ours can go.
  GCabFolder* folder = gcab_folder_new(compress ? GCAB_COMPRESSION_MSZIP : GCAB_COMPRESSION_NONE);
  GErr err;
  for (const Input& in : inputs) {
    GObj<GFile> src{g_file_new_for_path(in.file.c_str())};
    GObj<GCabFile> f{gcab_file_new_with_file(in.name.c_str(), src.p)};
    if (!gcab_folder_add_file(folder, f.p, FALSE, nullptr, &err.e)) {
      g_object_unref(folder);
      return kBuildReadSource;
    }
    // Adding the file reads its own time and attributes; ours come after.
    if (in.attributes) {
      gcab_file_set_attributes(f.p, *in.attributes);
      struct ::stat st {};
      if (::stat(in.file.c_str(), &st) == 0) {
        GDateTime* dt = g_date_time_new_from_unix_local(st.st_mtime);
        gcab_file_set_date_time(f.p, dt);
        g_date_time_unref(dt);
      }
    }
  }
  if (!gcab_cabinet_add_folder(cabinet.p, folder, &err.e)) {
    g_object_unref(folder);
    return kBuildWrite;
  }
  g_object_unref(folder);

  // The temporary file must be in the folder of the target, because a rename only works within one
  // file system. A bare file name has no parent path and means the current folder.
  const fs::path dir = out.has_parent_path() ? out.parent_path() : fs::path(".");
  std::string tmpl = (dir / (out.filename().string() + ".tmp-XXXXXX")).string();
  // mkstemp creates the file and writes the chosen name into tmpl, which from here on names the
  // real temporary file.
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return kBuildTempFile;
  ::close(fd);
  // The writer seeks back to fill in the header, so it needs a file stream.
  GObj<GFile> tmp_file{g_file_new_for_path(tmpl.c_str())};
  GObj<GFileOutputStream> os{g_file_replace(tmp_file.p, nullptr, FALSE, G_FILE_CREATE_PRIVATE, nullptr, &err.e)};
  // The steps stop at the first failure. Closing counts as part of writing, since an error may
  // only show up when the stream is closed.
  const bool written = os.p &&
                       gcab_cabinet_write_simple(cabinet.p, G_OUTPUT_STREAM(os.p), nullptr, nullptr, nullptr, &err.e) &&
                       g_output_stream_close(G_OUTPUT_STREAM(os.p), nullptr, nullptr);
  std::error_code ec;
  if (written) fs::rename(tmpl, out, ec);
  if (!written || ec) {
    fs::remove(tmpl, ec);
    return kBuildWrite;
  }
  ::chmod(out.c_str(), 0644);
  return 0;
}

// The list is emptied first, so after a failed load the caller does not see entries of an earlier
// cabinet.
int list(const fs::path& cab, std::vector<Entry>& out) {
  out.clear();
  GObj<GCabCabinet> cabinet{gcab_cabinet_new()};
  if (int e = load(cab, cabinet.p)) return e;
  for_each_file(cabinet.p, [&](GCabFile* f) { out.push_back(entry_of(f)); });
  return 0;
}

namespace {

// Passed through the library's untyped data pointer to pick. The entries chosen there are what
// extract moves once the library has finished.
struct ExtractState {
  const Chooser* choose;
  std::vector<std::pair<std::string, std::pair<fs::path, Entry>>> chosen;  // our name, target, entry
};

// Called back by the library for an entry during extraction; FALSE skips the entry. The number in
// our name is the count chosen so far, so skipped entries use none and the third chosen one is
// "entry2".
gboolean pick(GCabFile* f, gpointer data) {
  auto* st = static_cast<ExtractState*>(data);
  const Entry e = entry_of(f);
  std::optional<fs::path> target = (*st->choose)(e);
  if (!target) return FALSE;
  const std::string ours = "entry" + std::to_string(st->chosen.size());
  gcab_file_set_extract_name(f, ours.c_str());
  st->chosen.push_back({ours, {*target, e}});
  return TRUE;
}

}  // namespace

// Works in two passes: the library first unpacks every chosen entry into a fresh work folder, then
// the files are moved to their targets. A cabinet that fails to unpack therefore replaces no
// target, but a failure during the moves leaves the files already moved in place.
int extract(const fs::path& cab, const Chooser& choose) {
  GObj<GCabCabinet> cabinet{gcab_cabinet_new()};
  if (int e = load(cab, cabinet.p)) return e;
  std::error_code ec;
  const fs::path base = paths::temp_dir();
  if (!paths::ensure_dir(base)) return kTargetFile;
  std::string tmpl = (base / "cab-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return kTargetFile;
  const fs::path work = tmpl;
  // Removes the work folder on every return below, with any entries that were not moved and the
  // sources of those that were copied.
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } cleanup{work};

  ExtractState st{&choose, {}};
  GObj<GFile> dir{g_file_new_for_path(work.c_str())};
  GErr err;
  if (!gcab_cabinet_extract(cabinet.p, dir.p, pick, nullptr, &st, nullptr, &err.e)) return kCorruptCabinet;
  for (const auto& [ours, where] : st.chosen) {
    const auto& [target, entry] = where;
    const fs::path from = work / ours;
    // The library reported success, yet a chosen entry that left no file still counts as a corrupt
    // cabinet.
    if (!fs::is_regular_file(from, ec)) return kCorruptCabinet;
    fs::create_directories(target.parent_path(), ec);
    fs::remove(target, ec);
    fs::rename(from, target, ec);
    // Here ec tells of the rename alone, which overwrote the results of the two calls before it. A
    // rename fails when the temporary folder and the target are on different file systems; copying
    // works there.
    if (ec) {
      ec.clear();
      fs::copy_file(from, target, fs::copy_options::overwrite_existing, ec);
      if (ec) return kTargetFile;
    }
    // The file clock and the system clock may count from different epochs, so the distance from
    // now is carried over: an entry one hour old gets the file clock's now minus one hour.
    const auto t = fs::file_time_type::clock::now() +
                   (std::chrono::system_clock::from_time_t(entry.time) - std::chrono::system_clock::now());
    // Failing to set the time or the permissions does not fail the extraction; the contents are
    // already in place.
    fs::last_write_time(target, t, ec);
    fs::permissions(target, (entry.attributes & kReadOnly) ? fs::perms(0444) : fs::perms(0644),
                    fs::perm_options::replace, ec);
  }
  return 0;
}

}  // namespace platform::cabinet
