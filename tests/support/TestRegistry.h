#pragma once

// Each area's tests build into one executable: every test class registers itself
// with TS_TEST(Class) and the shared main runs them all in registration order.
// TS_TEST_CLASS=Name in the environment runs only that class.

#include <QObject>

#include <functional>
#include <utility>
#include <vector>

namespace ts_test {

using Factory = std::function<QObject*()>;

inline std::vector<std::pair<const char*, Factory>>& registry() {
    static std::vector<std::pair<const char*, Factory>> entries;
    return entries;
}

struct Registrar {
    Registrar(const char* name, Factory factory) { registry().emplace_back(name, std::move(factory)); }
};

} // namespace ts_test

#define TS_TEST(Class) static ts_test::Registrar ts_registrar_##Class(#Class, [] { return new Class; });
