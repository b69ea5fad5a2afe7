#pragma once
// A clean settings world per test: the normal application name, an empty store in the test's
// own XDG folders, and a machine policy file of the test's own.

#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace zztest {

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the policy file's text.
    void setPolicy(const QByteArray& text);
    // A policy server, so that the first-run state does not hold and the loader loads.
    void configureServerByPolicy() { setPolicy("ServerName=irc.example.org\n"); }

    QString configPath() const;
    QByteArray configBytes() const;
    void putConfig(const QByteArray& bytes) const;

    QString policyPath_;
};

} // namespace zztest
