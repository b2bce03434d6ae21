#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "core/i_service_provider.h"
#include "platform/engine/log.h"

namespace core::detail {

// The service behind one facade call, resolved anew; nullptr (logged) when
// the container cannot give it, so the facade answers with its empty default.
template <class T>
std::shared_ptr<T> FacadeService(IServiceProvider* provider, std::string_view facade,
                                 std::string_view operation) {
  std::string where = std::string(facade) + "." + std::string(operation) + ": ";
  if (!provider) {
    platform::engine::Log::Error(where + "no service provider");
    return nullptr;
  }
  try {
    return provider->GetService<T>();
  } catch (const std::exception& error) {
    platform::engine::Log::Error(where + error.what());
    return nullptr;
  }
}

}  // namespace core::detail
