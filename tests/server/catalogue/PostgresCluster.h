#pragma once
// One throwaway PostgreSQL cluster per test program, started by the project's script before
// the first test and stopped after the last. Where PostgreSQL cannot be started, every test
// that needs it skips, and the program says so once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/catalogue/Database.h"

namespace testpg {

// The cluster's connection string, or empty when there is none.
const std::string& ConnInfo();
// Why there is no cluster (empty when there is one).
const std::string& Unavailable();

// Stops the cluster and starts it again on the same data (its connections all break).
bool StopCluster();
bool StartCluster();

// A fresh, empty database for one test (dropped and made again), and a connection to it.
std::unique_ptr<catalogue::Connection> FreshDatabase(const std::string& name, std::string* conninfo = nullptr);

}  // namespace testpg

// First line of a test that needs the database.
#define ZELK_NEED_POSTGRES()                                                       \
    do {                                                                           \
        if (!testpg::Unavailable().empty()) GTEST_SKIP() << testpg::Unavailable(); \
    } while (0)
