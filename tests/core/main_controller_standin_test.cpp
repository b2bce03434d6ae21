#include <gtest/gtest.h>

#include <memory>

#include "core/i_service_provider.h"
#include "core/main_controller.h"
#include "platform/engine/log.h"
#include "server_api/user_attributes.h"

namespace core {
namespace {

// A container that gives nothing.
class NoServices : public IServiceProvider {
 public:
  ServiceObject GetService(TypeToken) override { return {}; }
  void Dispose() override {}
};

// Without the character service the facade answers with a stand-in that
// keeps what is set on it and sends nothing.
TEST(MainControllerStandInTest, AttributesWithoutTheServiceNeverSend) {
  platform::engine::LogCapture log;
  MainController main(std::make_shared<NoServices>());
  auto attrs = main.AllAttrs();
  ASSERT_NE(attrs, nullptr);
  EXPECT_TRUE(attrs->IsStandIn());
  std::string answer;
  attrs->SetBoostCount(attrs->boostCount() + 1, true,
                       [&](const std::string& code, const std::string&, const server_client::TrelkValue&) {
                         answer = code;
                       });
  EXPECT_EQ(answer, "notReady");
  EXPECT_TRUE(log.Contains("boostCount is not sent"));
  main.Dispose();
}

}  // namespace
}  // namespace core
