#pragma once

#include <QFile>
#include <QString>

// The file a download fills. It is written under a temporary name beside its target
// ("<target>.<random>.part") and takes the target's name only in commit(), once the
// whole body has arrived; an interrupted download (a broken connection, a quit, a crash)
// never leaves a cut-off file under the target's name nor destroys an older copy there.
// Temporary names never match the patterns that stored images are looked up by.
class DownloadFile : public QFile
{
    Q_OBJECT
public:
    explicit DownloadFile(const QString &target, QObject *parent = nullptr);
    // An uncommitted file is discarded.
    ~DownloadFile() override;

    QString target() const { return m_target; }

    // Closes the file and moves it over the target, replacing any older copy at once.
    // False, with the reason in errorString(), when that fails; the temporary file is
    // then removed.
    bool commit();
    // Closes and removes the temporary file; the target stays as it was.
    void discard();

    static const QString temporarySuffix;
    // Removes what interrupted downloads left in `directory` (not in its subfolders);
    // returns how many.
    static int removeLeftovers(const QString &directory);

private:
    QString m_target;
    bool m_committed = false;
};
