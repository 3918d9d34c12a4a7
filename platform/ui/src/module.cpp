// Modules (string tables and templates), window classes, message formats and
// the application object.
#include "platform/ui.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

namespace platform::ui {

namespace {

// Every module alive, and the getters of the libraries' modules.
struct ModuleList {
  std::mutex mu;
  std::vector<Module*> alive;
  std::vector<Module& (*)()> getters;
};

ModuleList& module_list() {
  static ModuleList* list = new ModuleList;  // outlives the modules of every library
  return *list;
}

void enlist(Module* m) {
  auto& l = module_list();
  std::lock_guard lock(l.mu);
  l.alive.push_back(m);
}

}  // namespace

Module::Module(std::string name, std::vector<StringEntry> strings,
               std::vector<DialogTemplate> templates, std::string help_file)
    : name_(std::move(name)), help_file_(std::move(help_file)), title_(name_) {
  for (const auto& s : strings) strings_[s.id] = s.text ? s.text : "";
  for (auto& t : templates) add_template(std::move(t));
  enlist(this);
}

Module::Module(const Module& other)
    : name_(other.name_),
      strings_(other.strings_),
      templates_(other.templates_),
      bitmaps_(other.bitmaps_),
      help_file_(other.help_file_),
      title_(other.title_) {
  enlist(this);
}

Module::~Module() {
  auto& l = module_list();
  std::lock_guard lock(l.mu);
  std::erase(l.alive, this);
}

void Module::add_bitmap(int id, std::vector<uint8_t> packed_dib) { bitmaps_[id] = std::move(packed_dib); }

const std::vector<uint8_t>* Module::bitmap(int id) const {
  auto it = bitmaps_.find(id);
  return it == bitmaps_.end() ? nullptr : &it->second;
}

std::vector<int> Module::template_ids() const {
  std::vector<int> ids;
  for (const auto& [id, t] : templates_) ids.push_back(id);
  return ids;
}

ModuleRegistrar::ModuleRegistrar(Module& (*getter)()) {
  if (!getter) return;
  auto& l = module_list();
  std::lock_guard lock(l.mu);
  l.getters.push_back(getter);
}

std::vector<Module*> modules() {
  std::vector<Module& (*)()> getters;
  {
    auto& l = module_list();
    std::lock_guard lock(l.mu);
    getters = l.getters;
  }
  for (auto* get : getters) get();  // builds the modules not yet used
  auto& l = module_list();
  std::lock_guard lock(l.mu);
  return l.alive;
}

std::string Module::string(int id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? std::string() : it->second;
}

QString Module::qstring(int id) const { return QString::fromStdString(string(id)); }

bool Module::has_string(int id) const { return strings_.count(id) != 0; }

const DialogTemplate* Module::find_template(int id) const {
  auto it = templates_.find(id);
  return it == templates_.end() ? nullptr : &it->second;
}

void Module::add_template(DialogTemplate t) {
  int id = t.id;
  templates_[id] = std::move(t);
}

// --- window classes --------------------------------------------------------

namespace {

struct ClassRegistry {
  std::mutex mu;
  std::map<std::string, ControlFactory> classes;  // keyed by lower-case name
};

ClassRegistry& classes() {
  static ClassRegistry r;
  return r;
}

std::string class_key(const std::string& name) { return platform::text::lower(name); }

}  // namespace

bool register_window_class(const std::string& name, ControlFactory factory) {
  if (name.empty() || !factory) return false;
  auto& r = classes();
  std::lock_guard lock(r.mu);
  return r.classes.emplace(class_key(name), std::move(factory)).second;
}

bool unregister_window_class(const std::string& name) {
  auto& r = classes();
  std::lock_guard lock(r.mu);
  return r.classes.erase(class_key(name)) != 0;
}

bool is_window_class_registered(const std::string& name) {
  auto& r = classes();
  std::lock_guard lock(r.mu);
  return r.classes.count(class_key(name)) != 0;
}

QWidget* create_window(const std::string& name, QWidget* parent, const ControlSpec& spec) {
  ControlFactory f;
  {
    auto& r = classes();
    std::lock_guard lock(r.mu);
    auto it = r.classes.find(class_key(name));
    if (it == r.classes.end()) return nullptr;
    f = it->second;
  }
  return f(parent, spec);
}

// --- message formats -------------------------------------------------------

namespace {

// One conversion as the format gives it: flags, width, precision and the
// conversion letter. Width and precision are capped so that a hostile format
// cannot ask for megabytes of padding.
struct Spec {
  std::string flags;
  int width = 0;
  int precision = -1;
  char conv = 0;
};

constexpr int kMaxWidth = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads flags, width, precision, a length modifier and the conversion from
// fmt at i. On success i is on the conversion letter.
bool parse_spec(std::string_view fmt, size_t& i, Spec& spec) {
  while (i < fmt.size() && std::string_view("-+ #0").find(fmt[i]) != std::string_view::npos) {
    if (spec.flags.find(fmt[i]) == std::string::npos) spec.flags += fmt[i];
    ++i;
  }
  while (i < fmt.size() && is_digit(fmt[i])) {
    spec.width = std::min(spec.width * 10 + (fmt[i] - '0'), kMaxWidth);
    ++i;
  }
  if (i < fmt.size() && fmt[i] == '.') {
    ++i;
    spec.precision = 0;
    while (i < fmt.size() && is_digit(fmt[i])) {
      spec.precision = std::min(spec.precision * 10 + (fmt[i] - '0'), kMaxWidth);
      ++i;
    }
  }
  // Length modifiers say how wide the caller's value was; ours are typed.
  while (i < fmt.size() && std::string_view("hlLqjzt").find(fmt[i]) != std::string_view::npos) ++i;
  if (i + 2 < fmt.size() && fmt[i] == 'I' && fmt.substr(i + 1, 2) == "64") i += 3;
  if (i >= fmt.size()) return false;
  spec.conv = fmt[i];
  return std::string_view("diuxXoscfeEgG").find(spec.conv) != std::string_view::npos;
}

std::string printf_spec(const Spec& s, std::string_view length) {
  std::string f = "%" + s.flags;
  if (s.width) f += std::to_string(s.width);
  if (s.precision >= 0) f += "." + std::to_string(s.precision);
  f += length;
  f += s.conv;
  return f;
}

template <class T>
std::string print_one(const std::string& f, T value) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, f.c_str(), value);
  if (n < 0) return "?";
  return std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// The text of one insert, "?" when the argument is missing or of a kind the
// conversion cannot print.
std::string render(const Spec& s, const FormatArg* a) {
  if (!a) return "?";
  switch (s.conv) {
    case 's': {
      const auto* str = std::get_if<std::string>(a);
      if (!str) return "?";
      std::string v = *str;
      if (s.precision >= 0 && v.size() > static_cast<size_t>(s.precision)) v.resize(s.precision);
      size_t w = static_cast<size_t>(s.width);
      if (v.size() < w) {
        if (s.flags.find('-') != std::string::npos) v.append(w - v.size(), ' ');
        else v.insert(0, w - v.size(), ' ');
      }
      return v;
    }
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
      if (const auto* d = std::get_if<double>(a)) return print_one(printf_spec(s, ""), *d);
      if (const auto* n = std::get_if<long long>(a))
        return print_one(printf_spec(s, ""), static_cast<double>(*n));
      return "?";
    }
    default:
      break;
  }
  const auto* n = std::get_if<long long>(a);
  if (!n) return "?";
  switch (s.conv) {
    case 'd':
    case 'i':
      return print_one(printf_spec(s, "ll"), *n);
    case 'c': {
      Spec c = s;
      c.flags.erase(std::remove(c.flags.begin(), c.flags.end(), '0'), c.flags.end());
      return print_one(printf_spec(c, ""), static_cast<int>(static_cast<unsigned char>(*n)));
    }
    default:
      // %u, %x, %X and %o of a negative number print its 32-bit two's
      // complement, as the 32-bit values of the message tables do.
      return print_one(printf_spec(s, ""), static_cast<uint32_t>(*n));
  }
}

}  // namespace

std::string format_message(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string out;
  auto next = args.begin();
  auto numbered = [&](int n) -> const FormatArg* {
    if (n < 1 || static_cast<size_t>(n) > args.size()) return nullptr;
    return args.begin() + (n - 1);
  };
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    size_t start = i;
    ++i;
    if (i >= fmt.size()) {
      out += '%';
      break;
    }
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    // Numbered inserts: %1 to %99, optionally with a printf format between
    // exclamation marks (%2!u!); plain %1 is a string. %0 ends the message.
    if (is_digit(fmt[i])) {
      // A digit after '%' is a numbered insert unless the rest reads as a
      // printf width (%02d, %2d): those stay printf conversions.
      size_t j = i;
      Spec probe;
      // "%0 gone" ends the text rather than reading "% g".
      bool printf_like = parse_spec(fmt, j, probe) && probe.flags.find(' ') == std::string::npos;
      if (!printf_like) {
        int n = fmt[i] - '0';
        ++i;
        if (n == 0) break;
        if (i < fmt.size() && is_digit(fmt[i])) {
          n = n * 10 + (fmt[i] - '0');
          ++i;
        }
        Spec s;
        s.conv = 's';
        if (i < fmt.size() && fmt[i] == '!') {
          size_t close = fmt.find('!', i + 1);
          size_t k = i + 1;
          Spec inner;
          if (close == std::string_view::npos || !parse_spec(fmt, k, inner) || k + 1 != close) {
            // An insert format that does not read as one conversion.
            // An unclosed one prints "?" and the rest of the text as written.
            out += '?';
            if (close != std::string_view::npos) i = close;
            continue;
          }
          s = inner;
          i = close;
        } else {
          --i;
        }
        out += render(s, numbered(n));
        continue;
      }
    }
    Spec s;
    size_t j = i;
    if (!parse_spec(fmt, j, s)) {
      // Not a conversion: the text stays as written.
      size_t stop = std::min(j, fmt.size() - 1);
      out.append(fmt.substr(start, stop - start + 1));
      i = stop;
      continue;
    }
    i = j;
    const FormatArg* a = next == args.end() ? nullptr : &*next++;
    out += render(s, a);
  }
  return out;
}

// --- the application -------------------------------------------------------

bool ensure_application() {
  if (auto* app = QCoreApplication::instance()) return qobject_cast<QApplication*>(app) != nullptr;
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
      !std::getenv("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  static int argc = 1;
  static char arg0[] = "brelloc";
  static char* argv[] = {arg0, nullptr};
  // Lives as long as the process: libraries called from a host without Qt
  // keep using it from call to call.
  new QApplication(argc, argv);
  return true;
}

bool is_ui_thread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace platform::ui
