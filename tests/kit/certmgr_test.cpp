// The certificate store: what it lists, what it finds, and how it keeps the private keys.
#include "kit/certmgr.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUuid>

#include <sys/stat.h>

namespace {

// Eight random hex digits keep a name apart from certificates that other tests or earlier runs
// left in the store.
QString unique(const char* base) {
    return QString::fromLatin1(base) + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

// Gives one entry per certificate, with " +key" behind the subject when its private key is there
// too. The result is returned right after the call, so it relies on CertList being emitted during
// the listing.
QStringList listed(kit::CertMgr& mgr) {
    QStringList subjects;
    QObject::connect(&mgr, &kit::CertMgr::CertList, &mgr,
                     [&](const QByteArray&, const QString& subject, const QString&, const QString&, bool key) {
                         subjects << subject + (key ? QStringLiteral(" +key") : QString());
                     });
    EXPECT_TRUE(mgr.ListStoreCertificates());
    return subjects;
}

TEST(CertMgrTest, AMadeCertificateIsListedAndFoundByItsExactSubjectOnly) {
    kit::CertMgr mgr;
    const QString nick = unique("Alice");
    ASSERT_TRUE(mgr.CreateCertificate(QStringLiteral("CN=") + nick, 4711)) << qPrintable(mgr.LastErrorDescription());
    EXPECT_TRUE(listed(mgr).contains(QStringLiteral("CN=") + nick + QStringLiteral(" +key")));

    QSslCertificate cert;
    QSslKey key;
    ASSERT_TRUE(kit::CertMgr::Find(QStringLiteral("MY"), 0, QStringLiteral("CN=") + nick, &cert, &key));
    EXPECT_EQ(cert.subjectInfo(QSslCertificate::CommonName).value(0), nick);
    EXPECT_EQ(cert.issuerInfo(QSslCertificate::CommonName).value(0), nick) << "self-signed";
    // 4711 is 0x1267, which Qt writes as "12:67".
    EXPECT_EQ(cert.serialNumber(), QByteArray("12:67"));
    EXPECT_FALSE(key.isNull());
    // Only the capital A differs, so this fails if the search ever ignores case. The next line
    // asks for the right subject with another store type.
    EXPECT_FALSE(kit::CertMgr::Find(QStringLiteral("MY"), 0, QStringLiteral("CN=") + nick.toLower(), nullptr, nullptr));
    EXPECT_FALSE(kit::CertMgr::Find(QStringLiteral("MY"), 1, QStringLiteral("CN=") + nick, nullptr, nullptr));
}

TEST(CertMgrTest, KeysAreKeptOwnerOnlyUnderNamesNeverMadeFromTheSubject) {
    kit::CertMgr mgr;
    // Used as a file name, this subject would climb out of the store's folder.
    const QString nick = QStringLiteral("../../evil/") + unique("n");
    ASSERT_TRUE(mgr.CreateCertificate(QStringLiteral("CN=") + nick, 1));
    const QString folder = kit::CertMgr::StoreFolder(QStringLiteral("MY"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask leaves only the permission bits, without the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    // Without this an empty folder would pass, as the loop would check nothing.
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo& f : files) {
        EXPECT_FALSE(f.fileName().contains(QStringLiteral("evil"))) << qPrintable(f.fileName());
        ASSERT_EQ(::stat(QFile::encodeName(f.filePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << qPrintable(f.fileName());
    }
    EXPECT_FALSE(QDir(folder + QStringLiteral("/../../evil")).exists());

    // A key file others may read is not used.
    ASSERT_TRUE(kit::CertMgr::Find(QStringLiteral("MY"), 0, QStringLiteral("CN=") + nick, nullptr, nullptr));
    // This hits all files in the folder, other tests' certificates included. They are set back to
    // 0600 at the end, or those keys would be refused and a later check of the modes would fail.
    for (const QFileInfo& f : files)
        ::chmod(QFile::encodeName(f.filePath()).constData(), 0644);
    EXPECT_FALSE(kit::CertMgr::Find(QStringLiteral("MY"), 0, QStringLiteral("CN=") + nick, nullptr, nullptr));
    for (const QFileInfo& f : files)
        ::chmod(QFile::encodeName(f.filePath()).constData(), 0600);
}

TEST(CertMgrTest, BadStoresAndSubjectsAreRefused) {
    kit::CertMgr mgr;
    mgr.setCertStore(QStringLiteral("../MY"));
    EXPECT_FALSE(mgr.ListStoreCertificates());
    EXPECT_FALSE(mgr.CreateCertificate(QStringLiteral("CN=x"), 1));
    // Back to a good store, so that the next refusal can only be due to the subject, which has no
    // "CN=" form.
    mgr.setCertStore(QStringLiteral("MY"));
    EXPECT_FALSE(mgr.CreateCertificate(QStringLiteral("no attribute"), 1));
    EXPECT_FALSE(mgr.setCertStoreType(1));
}

} // namespace
