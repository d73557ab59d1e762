// The settings store's contract against the in-memory machine, the same table as the
// real registry's.
#include <gtest/gtest.h>

#include "contract/registry_contract.h"
#include "platform/memory/memory_machine.h"

namespace zarnith {
namespace {

using contract::RegistryCase;

// Runs the shared registry contract cases on an in-memory machine: the fixture hands the cases
// their platform and a way to make a key read-only, and two parameterised suites run the value
// cases and the query cases.
class MemoryRegistryFixture : public contract::RegistryFixture {
  public:
    Platform& platform() override { return machine_; }
    void DenyWrite(const std::string& keyPath) override { machine_.MakeKeyReadOnly(keyPath); }

    MemoryMachine machine_;
};

class RegistryContractMemory : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(RegistryContractMemory, Holds) {
    // A fresh fixture for each case, so read-only keys and open handles do not carry over and the
    // count below belongs to this case alone.
    MemoryRegistryFixture fixture;
    contract::RunRegistryCase(fixture, GetParam());
    // Every key the two functions opened they also closed.
    EXPECT_EQ(fixture.machine_.OpenKeyHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryContractMemory,
                         ::testing::ValuesIn(contract::RegistryCases()),
                         [](const auto& info) { return info.param.name; });

class RegistryQueryContractMemory : public ::testing::TestWithParam<contract::RegistryQueryCase> {};

TEST_P(RegistryQueryContractMemory, Holds) {
    MemoryRegistryFixture fixture;
    contract::RunRegistryQueryCase(fixture, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryQueryContractMemory,
                         ::testing::ValuesIn(contract::RegistryQueryCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zarnith
