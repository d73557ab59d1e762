// The settings store's contract against the real registry (under Wine, or Windows).
#include <aclapi.h>
#include <gtest/gtest.h>

#include <vector>

#include "contract/registry_contract.h"
#include "platform/win32/win32_platform.h"

namespace zarnith {
namespace {

using contract::RegistryCase;

// Leaves HKEY_CURRENT_USER as it was found: only our own test key goes.
class RemoveTestKey : public ::testing::Environment {
  public:
    // Runs after the last test, when the fixtures' destructors have already given the denied keys
    // an open DACL again. The tree has to go first, because RegDeleteKeyA refuses a key that still
    // has subkeys.
    void TearDown() override {
        ::RegDeleteTreeA(HKEY_CURRENT_USER, contract::RegistryTestRoot().c_str());
        // Fails, as it should, while anyone else's keys are still below it.
        ::RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ZarnithTest");
    }
};
// Initialising this pointer registers the environment before main starts; googletest owns the
// object and deletes it.
[[maybe_unused]] ::testing::Environment* const removeTestKey =
    ::testing::AddGlobalTestEnvironment(new RemoveTestKey);

// Replaces the whole DACL of a key, which must be open with WRITE_DAC. Marking it protected keeps
// entries of the parent key from being inherited into it.
bool SetDacl(HKEY key, PACL dacl) {
    SECURITY_DESCRIPTOR descriptor;
    if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)) return false;
    // TRUE says that a DACL is present, so a null one means access for everyone rather than no
    // DACL given.
    if (!::SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE)) return false;
    ::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    return ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
}

class Win32RegistryFixture : public contract::RegistryFixture {
  public:
    ~Win32RegistryFixture() override {
        // A null DACL grants everything, so the key can be deleted afterwards. The owner
        // keeps WRITE_DAC whatever the DACL says.
        for (const std::string& keyPath : denied_) {
            HKEY key = nullptr;
            // A key that a test has already deleted fails to open and needs no restoring.
            if (::RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, WRITE_DAC, &key) ==
                ERROR_SUCCESS) {
                SetDacl(key, nullptr);
                ::RegCloseKey(key);
            }
        }
    }

    Platform& platform() override { return platform_; }

    // Makes a key read-only without any deny entry: the new DACL holds a single entry granting
    // Everyone KEY_READ, and whatever is not granted is refused. The assertions and the skip
    // return from this function only, so a caller that must stop has to check for them.
    void DenyWrite(const std::string& keyPath) override {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Noted before the DACL changes, so the destructor restores the key even if an assertion
        // below returns early.
        denied_.push_back(keyPath);

        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        ASSERT_TRUE(::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                               &everyone));
        // ACCESS_ALLOWED_ACE already counts the first four bytes of the SID, so this is slightly
        // roomy: 8 + 12 + 12 = 32 bytes, of which 28 are used.
        std::vector<std::uint8_t> aclBuffer(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                            ::GetLengthSid(everyone));
        PACL acl = reinterpret_cast<PACL>(aclBuffer.data());
        // The result is kept and asserted only after FreeSid, since a failing ASSERT_TRUE returns
        // at once; applied below waits for RegCloseKey in the same way.
        bool built = ::InitializeAcl(acl, static_cast<DWORD>(aclBuffer.size()), ACL_REVISION) &&
                     ::AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ, everyone);
        ::FreeSid(everyone);
        ASSERT_TRUE(built);
        bool applied = SetDacl(key, acl);
        ::RegCloseKey(key);
        ASSERT_TRUE(applied) << "RegSetKeySecurity failed";

        // Access is checked when a key is opened, and a handle keeps what it was granted, so only
        // a fresh open shows whether the new DACL works.
        HKEY probe = nullptr;
        ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &probe),
                  ERROR_SUCCESS)
            << "the denied key must stay readable";
        ::RegCloseKey(probe);
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, kKeyAccess, &probe) ==
            ERROR_SUCCESS) {
            ::RegCloseKey(probe);
            GTEST_SKIP() << "this registry does not enforce key security: a key whose DACL "
                            "grants only KEY_READ still opens with 0x2003F";
        }
    }

  private:
    Win32Platform platform_;
    std::vector<std::string> denied_;
};

class RegistryContractWin32 : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(RegistryContractWin32, Holds) {
    Win32RegistryFixture fixture;
    contract::RunRegistryCase(fixture, GetParam());
}

// Makes one test of each case, named after it, so the names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryContractWin32,
                         ::testing::ValuesIn(contract::RegistryCases()),
                         [](const auto& info) { return info.param.name; });

class RegistryQueryContractWin32 : public ::testing::TestWithParam<contract::RegistryQueryCase> {};

TEST_P(RegistryQueryContractWin32, Holds) {
    Win32RegistryFixture fixture;
    contract::RunRegistryQueryCase(fixture, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryQueryContractWin32,
                         ::testing::ValuesIn(contract::RegistryQueryCases()),
                         [](const auto& info) { return info.param.name; });

// The code-page cases assume Windows-1252, the ANSI code page of a western system.
TEST(RegistryContractWin32Setup, AnsiCodePageIsWindows1252) {
    EXPECT_EQ(::GetACP(), 1252u) << "run the tests under a western locale (LANG=en_US.UTF-8)";
}

// The interface passes HKEY_CURRENT_USER as its 32-bit value; it must reach the same key
// as the real (sign-extended) handle.
TEST(RegistryContractWin32Setup, PredefinedRootIsTheCurrentUser) {
    Win32Platform platform;
    const std::string key = contract::RegistryTestRoot() + "\\Root";
    Handle handle = 0;
    // Created through the platform but looked up below through the real handle, so a root that led
    // elsewhere would leave the key unfound. RemoveTestKey deletes it at the end.
    ASSERT_EQ(platform.RegCreateKeyExA(kHkeyCurrentUser, key, kKeyAccess, handle), 0);
    platform.RegCloseKey(handle);
    HKEY real = nullptr;
    EXPECT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &real), ERROR_SUCCESS);
    if (real) ::RegCloseKey(real);
}

}  // namespace
}  // namespace zarnith
