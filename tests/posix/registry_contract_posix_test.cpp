// The settings store's contract against the settings file, the same table as the real
// registry's.
#include <gtest/gtest.h>

#include <memory>

#include "contract/registry_contract.h"
#include "platform/posix/posix_platform.h"
#include "posix_fixture.h"

namespace zarnith {
namespace {

using contract::RegistryCase;

// Runs the shared table of registry cases on PosixPlatform, one test per case. Each test builds a
// fixture of its own and hands it to the contract's runner, which works through the base class.
// The members' order matters: home_ is in place before platform_ is built, and readOnly_ is
// destroyed before both.
class PosixRegistryFixture : public contract::RegistryFixture {
  public:
    Platform& platform() override { return platform_; }
    // The whole file is one store: a key the program may read but not write is a file it
    // may not write.
    void DenyWrite(const std::string& keyPath) override {
        // A value is stored and the key closed first, so the settings file is there, contents and
        // all, before it is made read-only.
        Handle key = 0;
        ASSERT_EQ(platform_.RegCreateKeyExA(kHkeyCurrentUser, keyPath, kKeyAccess, key), 0);
        const std::uint8_t text[] = {'x', 0};
        ASSERT_EQ(platform_.RegSetValueExA(key, "denied", kRegSz, text), 0);
        platform_.RegCloseKey(key);
        readOnly_ =
            std::make_unique<posix_test::ReadOnlyFile>(PosixPlatform::SettingsFile("ZarnithTest"));
        // Some users, such as root, can write in spite of file permissions, so the refusal is
        // tried before a case relies on it.
        if (readOnly_->Writable())
            GTEST_SKIP() << "neither file permissions nor the immutable flag refuse this user "
                            "the settings file";
    }
    bool AnsiIsUtf8() const override { return true; }

  private:
    posix_test::OwnConfigHome home_;
    PosixPlatform platform_;
    std::unique_ptr<posix_test::ReadOnlyFile> readOnly_;
};

class RegistryContractPosix : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(RegistryContractPosix, Holds) {
    PosixRegistryFixture fixture;
    contract::RunRegistryCase(fixture, GetParam());
}

// The case's name becomes part of the test's name, so it must be unique within its table.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryContractPosix,
                         ::testing::ValuesIn(contract::RegistryCases()),
                         [](const auto& info) { return info.param.name; });

class RegistryQueryContractPosix : public ::testing::TestWithParam<contract::RegistryQueryCase> {};

TEST_P(RegistryQueryContractPosix, Holds) {
    PosixRegistryFixture fixture;
    contract::RunRegistryQueryCase(fixture, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryQueryContractPosix,
                         ::testing::ValuesIn(contract::RegistryQueryCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zarnith
