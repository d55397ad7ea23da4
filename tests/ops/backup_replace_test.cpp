// SPDX-License-Identifier: GPL-2.0-or-later
// Backup under every DOS file fault (sim/scenario/backup_cases.h), on both targets:
// the panel, every file in the folder afterwards, and the part only ever read.
#include <gtest/gtest.h>

#include "ops/ops_fixture.h"
#include "sim/scenario/backup_cases.h"
#include "support/kept_cases.h"

namespace {

using backupcases::BackupCase;

class BackupUnderFaults : public ::testing::TestWithParam<const BackupCase*> {};

TEST_P(BackupUnderFaults, KeepsACompleteBackupAndTellsTheTruth) {
    const BackupCase& c = *GetParam();
    const scenario::Outcome o = scenario::runOnBothTargets(backupcases::caseScenario(c));
    opstest::expectCleanRun(o);
    opstest::expectPanelOrMenu(o, c.message);
    EXPECT_EQ(backupcases::problemOf(c, o), "");
}

INSTANTIATE_TEST_SUITE_P(NewFile, BackupUnderFaults,
                         ::testing::ValuesIn(support::kept(backupcases::newFileCases())),
                         [](const auto& info) { return info.param->name; });

INSTANTIATE_TEST_SUITE_P(Replacement, BackupUnderFaults,
                         ::testing::ValuesIn(support::kept(backupcases::replacementCases())),
                         [](const auto& info) { return info.param->name; });

}  // namespace
