// Services: the stop, start and query a launcher makes around a vendor's
// update, on the machine's two stand-in services (conformance.h).
#include <optional>

#include "tests/conformance/conformance.h"

namespace conformance {
namespace {

using ServiceConformance = ConformanceTest;

// The service's state as the two-call enumeration the agent makes gives it;
// none when it is not listed.
std::optional<uint32_t> StateOf(const std::string& name) {
  os::ServiceHandle manager;
  EXPECT_EQ(os::OpenSCManager(os::kScManagerEnumerate, &manager), 0);
  std::vector<os::ServiceStatusRecord> services;
  uint32_t needed = 0;
  EXPECT_EQ(os::EnumServicesStatus(manager, 0, &needed, &services), os::kErrorMoreData);
  EXPECT_GT(needed, 0u);
  EXPECT_TRUE(services.empty()) << "records from a call that did not fit";
  EXPECT_EQ(os::EnumServicesStatus(manager, needed, &needed, &services), 0);
  for (const os::ServiceStatusRecord& s : services) {
    if (s.name == name) return s.currentState;
  }
  return std::nullopt;
}

TEST_F(ServiceConformance, ARunningServiceStopsAndStartsAgain) {
  ASSERT_EQ(StateOf(kRunningService), os::kServiceRunning);
  os::ServiceHandle manager;
  ASSERT_EQ(os::OpenSCManager(os::kScManagerAllAccess, &manager), 0);
  os::ServiceHandle service;
  // Service names are not case-sensitive.
  ASSERT_EQ(os::OpenService(manager, "avdefconformance", os::kServiceAllAccess, &service), 0);

  EXPECT_EQ(os::StartService(service), os::kErrorServiceAlreadyRunning);
  ASSERT_EQ(os::ControlServiceStop(service), 0);
  EXPECT_TRUE(WaitUntil([] { return StateOf(kRunningService) == os::kServiceStopped; }, 10000));
  EXPECT_EQ(os::ControlServiceStop(service), os::kErrorServiceNotActive);

  ASSERT_EQ(os::StartService(service), 0);
  // StartService returns once the service's program has started; it reports
  // running a moment later.
  EXPECT_TRUE(WaitUntil([] { return StateOf(kRunningService) == os::kServiceRunning; }, 10000));
  EXPECT_EQ(os::StartService(service), os::kErrorServiceAlreadyRunning);
}

TEST_F(ServiceConformance, AServiceStillStartingTakesNoControl) {
  ASSERT_EQ(StateOf(kStartingService), os::kServiceStartPending);
  os::ServiceHandle manager;
  ASSERT_EQ(os::OpenSCManager(os::kScManagerAllAccess, &manager), 0);
  os::ServiceHandle service;
  ASSERT_EQ(os::OpenService(manager, kStartingService, os::kServiceAllAccess, &service), 0);
  // Windows refuses a control for the state (documented: start pending,
  // ERROR_SERVICE_CANNOT_ACCEPT_CTRL); Wine 8 looks first at the controls the
  // service accepts, none while it starts (ERROR_INVALID_SERVICE_CONTROL).
  EXPECT_EQ(os::ControlServiceStop(service), (PerBackend<long>{1061, 1052, 1061}.Get()));
  EXPECT_EQ(os::StartService(service), os::kErrorServiceAlreadyRunning);
  EXPECT_EQ(StateOf(kStartingService), os::kServiceStartPending);
}

TEST_F(ServiceConformance, AServiceThatIsNotThere) {
  os::ServiceHandle manager;
  ASSERT_EQ(os::OpenSCManager(os::kScManagerConnect, &manager), 0);
  os::ServiceHandle service;
  EXPECT_EQ(os::OpenService(manager, "AvdefConformanceMissing", os::kServiceStop, &service),
            os::kErrorServiceDoesNotExist);
  EXPECT_FALSE(service.valid());
  EXPECT_EQ(StateOf("AvdefConformanceMissing"), std::nullopt);
}

}  // namespace
}  // namespace conformance
