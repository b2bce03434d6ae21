#pragma once

// A fixture for tests of the design-table loader: an engine over a temporary
// persistent folder and package folder, a loopback HTTP server for the table
// files, and the loader's address and folder sources pointed at them.

#include <gtest/gtest.h>

#include "server_client/trelk_table.h"
#include "support/design_tables_fixture.h"
#include "support/engine_driver.h"
#include "support/http_test_server.h"

namespace test_support {

class TableLoaderTest : public ::testing::Test {
 protected:
  TableLoaderTest() : driver_(Config()) {}

  platform::engine::EngineConfig Config() {
    platform::engine::EngineConfig c;
    c.persistentDataPath = persistent_.Path();
    c.streamingAssetsPath = package_.Path();
    return c;
  }

  void SetUp() override {
    server_client::TrelkTableBase::ResetVersion();
    server_client::TrelkTableBase::SetTablesPathSource([this](bool next) { return urls_.Get(next); });
    server_client::TrelkTableBase::SetPersistentFolderSource([this] { return persistent_.Path(); });
  }

  void TearDown() override {
    // Let cancelled loads run to their end so no slot or flag leaks into the
    // next test.
    server_client::TrelkTableBase::ResetVersion();
    for (int i = 0; i < 20; ++i) StepWithTransfers(driver_);
    server_client::TrelkTableBase::SetTablesPathSource(nullptr);
    server_client::TrelkTableBase::SetPersistentFolderSource(nullptr);
  }

  TempFolder persistent_;
  TempFolder package_;
  EngineDriver driver_;
  HttpTestServer server_;
  TablesUrls urls_;
};

}  // namespace test_support
