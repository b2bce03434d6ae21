#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interfaces/core/i_disposable.h"
#include "interfaces/services/records_fwd.h"

namespace services {

// The garage's car list and car actions.
class IGarageService : public core::IDisposable {
 public:
  // Null when the list is empty or no entry matches.
  virtual std::shared_ptr<ui::menus::CarData> GetSelectedCarData() = 0;
  // A uniformly chosen car's template name; the list must not be empty.
  virtual std::string GetRandomCarName() = 0;
  virtual std::shared_ptr<ui::menus::CarData> GetCarDataById(int id) = 0;
  // One entry per car of the "Cars" table; empty before it is built.
  virtual std::vector<std::shared_ptr<ui::menus::CarData>> CarData() const = 0;
};

}  // namespace services
