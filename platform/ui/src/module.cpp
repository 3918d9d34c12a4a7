// Modules (string tables and templates), window classes, message formats and
// the application object.
#include "platform/ui.h"

#include <QApplication>
#include <QThread>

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
      help_file_(other.help_file_),
      title_(other.title_) {
  enlist(this);
}

Module::~Module() {
  auto& l = module_list();
  std::lock_guard lock(l.mu);
  std::erase(l.alive, this);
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

std::string format_message(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    size_t start = i;
    ++i;
    if (i < fmt.size() && fmt[i] == '%') {
      out += '%';
      continue;
    }
    bool zero = false;
    if (i < fmt.size() && fmt[i] == '0') {
      zero = true;
      ++i;
    }
    int width = 0;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9' && width < 100) {
      width = width * 10 + (fmt[i] - '0');
      ++i;
    }
    if (i < fmt.size() && (fmt[i] == 'l' || fmt[i] == 'h')) ++i;
    if (i >= fmt.size()) {
      out.append(fmt.substr(start));
      break;
    }
    char conv = fmt[i];
    if (std::string_view("diuxXsc").find(conv) == std::string_view::npos) {
      out.append(fmt.substr(start, i - start + 1));
      continue;
    }
    std::string piece;
    if (next == args.end()) {
      piece = "?";
    } else {
      const FormatArg& a = *next++;
      if (conv == 's') {
        if (const auto* s = std::get_if<std::string>(&a)) piece = *s;
        else piece = "?";
      } else if (const auto* n = std::get_if<long long>(&a)) {
        char buf[32];
        switch (conv) {
          case 'd':
          case 'i':
            std::snprintf(buf, sizeof buf, "%lld", *n);
            break;
          case 'u':
            std::snprintf(buf, sizeof buf, "%u", static_cast<uint32_t>(*n));
            break;
          case 'x':
            std::snprintf(buf, sizeof buf, "%x", static_cast<uint32_t>(*n));
            break;
          case 'X':
            std::snprintf(buf, sizeof buf, "%X", static_cast<uint32_t>(*n));
            break;
          case 'c':
            buf[0] = static_cast<char>(*n);
            buf[1] = 0;
            break;
        }
        piece = buf;
      } else {
        piece = "?";
      }
    }
    if (static_cast<int>(piece.size()) < width) {
      bool negative = !piece.empty() && piece[0] == '-';
      size_t fill = static_cast<size_t>(width) - piece.size();
      if (zero && conv != 's') piece.insert(negative ? 1 : 0, fill, '0');
      else piece.insert(0, fill, ' ');
    }
    out += piece;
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
