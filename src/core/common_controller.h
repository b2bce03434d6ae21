#pragma once

#include <functional>
#include <memory>

#include "interfaces/core/i_disposable.h"
#include "core/i_service_provider.h"
#include "interfaces/core/inject.h"
#include "interfaces/core/type_token.h"
#include "interfaces/ui/popups/i_popup.h"

namespace core {

// What scene components need of ads, notifications, social login and
// popups. Each call resolves its service anew and forwards to it; a service
// the container cannot give is logged and the call answers empty.
class CommonController : public IDisposable {
 public:
  using Dependencies = Inject<IServiceProvider>;
  explicit CommonController(std::shared_ptr<IServiceProvider> serviceProvider);
  ~CommonController() override;

  // The live facade; nullptr before start-up and after shut-down.
  static CommonController* Instance();

  bool IsRewardAdAvailable();
  void InitNotifications();
  void ShowRewardedAd(std::function<void()> callback);
  void ShowInterstitial();
  void FacebookLogin();
  void FacebookLogout();
  void ShowPopup(TypeToken type, const ui::popups::PopupArgs& args);
  template <class Key>
  void ShowPopup(const ui::popups::PopupArgs& args = {}) {
    ShowPopup(TypeToken::Of<Key>(), args);
  }
  // The popup service of a key, or nullptr (logged) when there is none.
  std::shared_ptr<ui::popups::IPopup> GetPopup(TypeToken type);
  template <class Key>
  std::shared_ptr<ui::popups::IPopup> GetPopup() {
    return GetPopup(TypeToken::Of<Key>());
  }

  void Dispose() override;

 private:
  std::shared_ptr<IServiceProvider> _serviceProvider;
};

}  // namespace core
