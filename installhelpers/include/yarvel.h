// Yarvel: stops a service together with its running dependents and later
// starts it again with exactly the dependents it stopped.
//
// There are no service handles on this system: where a handle is passed
// (WaitForService), it is the service's key name as a NUL-terminated string.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#define YARVEL_API __attribute__((visibility("default")))

// The dependents stopped by one stop of one service.
class YARVEL_API ActiveDepends {
 public:
  static constexpr unsigned long kMaxDepends = 10;

  ActiveDepends();
  ~ActiveDepends();

  void SetServiceName(char* name);
  char* GetServiceName();
  // 1 stored; 0 when ten names are already held (nothing stored).
  int AddDependName(char* name);
  unsigned long GetCount();
  // The name in slot index; null when index is not below the count.
  char* GetDependName(unsigned long index);

 private:
  // Names are kept whole, however long, so a record always names the
  // service it was made for.
  std::string service_;
  std::vector<std::string> depends_;
};

class YARVEL_API CManIpServices {
 public:
  CManIpServices();
  ~CManIpServices();
  // The records are owned; a copy would own them twice.
  CManIpServices(const CManIpServices&) = delete;
  CManIpServices& operator=(const CManIpServices&) = delete;

  // code 1 stops the service and its running dependents; code 16 starts it
  // and the dependents that this object stopped. 1 done, 0 failed.
  int ServicesControl(const char* displayName, unsigned long code);
  // Waits until the service reports state; timeout in ms, 0xFFFFFFFF none.
  int WaitForService(void* service, unsigned long state, unsigned long timeout);
  ActiveDepends* FindDependList(char* keyName);
  void KillDependList(char* keyName);
  ActiveDepends* MakeDependentList(char* keyName);
  // 1 when the service has at least one dependent in any state.
  int AnyDepends(const char* displayName);

 private:
  std::list<std::unique_ptr<ActiveDepends>> list_;  // newest at the front
};
