// A stand-in for the directory administrator: loads the snap-in with dlopen,
// hands it its values as the administrator does (308, 303 to 306, 300, 301,
// 302), builds the printer's page from the template the snap-in names in
// its resource library, opens it (272) and closes it (2).
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ndpsclient.h"
#include "tobrin.h"

namespace tobrin_host {

class AdminHost {
 public:
  AdminHost();
  ~AdminHost();
  AdminHost(const AdminHost&) = delete;
  AdminHost& operator=(const AdminHost&) = delete;

  using Proc = int (*)(void*, uint32_t, uintptr_t, uintptr_t);
  // dlopen and the entry; false with error() set when either is missing.
  bool Load(const std::string& plugin);
  // The entry of a snap-in already in the process.
  void Attach(Proc proc) { proc_ = proc; }
  const std::string& error() const { return error_; }
  int Send(uint32_t message, uintptr_t value = 0, QWidget* window = nullptr);

  // The steps before the page shows; the snap-in's answer to 300 (1: the
  // printer is one of the suite's). No page is built for a printer that is not.
  int Prepare(const std::string& printer_text, uint32_t printer, const NDPSSession* session);
  // Builds and shows the page and sends 272; its answer, 0 when no page was built.
  int OpenPage();
  void ClosePage();
  QWidget* page() const { return page_; }
  QWidget* window() const { return frame_.get(); }
  // The page's control by its id.
  QWidget* control(int id) const;

  // The actions the snap-in handed to the administrator, in order.
  static std::vector<int>& actions();

 private:
  void* lib_ = nullptr;
  Proc proc_ = nullptr;
  std::string error_;
  std::unique_ptr<QWidget> frame_;
  QPointer<QWidget> page_;
  struct Page;
  std::unique_ptr<Page> built_;
  bool open_ = false;
};

}  // namespace tobrin_host
