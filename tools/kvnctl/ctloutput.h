#pragma once

#include "ctlcolumn.h"
#include "ctlresult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Prints the results of a subcommand on standard output: a table whose column widths
// follow the contents in terminal columns (printed by finish(), once every row is known),
// or with --json one compact JSON object per result and line, written and flushed at once
// so that a script can read the lines as they come, or with --csv the table's columns as
// comma-separated values (RFC 4180, UTF-8): a header line of the columns' field names, then
// one record per result, each written at once; the values as they came, controls included. A JSON line starts with "host", "ok",
// "code" and "error", then the command's fields in name order. Control characters a
// device sent never reach the terminal raw: the table shows them as "?", JSON escapes
// them. With --quiet only failed results are printed, and no progress or notes.
//
// Every write is checked: the first one that fails emits writeFailed() and nothing more is
// written (see StandardOutput).
class CtlOutput : public QObject
{
    Q_OBJECT
public:
    enum Format { Table, Json, Csv };

    CtlOutput(Format format, bool progressToTerminal, bool quiet, QObject *parent = nullptr);

    void setColumns(const QList<CtlColumn> &columns);
    // Without --json, results are printed at once as this text instead of table rows
    // (commands whose result is a block, not a row).
    using TextRenderer = std::function<QByteArray(const CtlResult &)>;
    void setTextRenderer(TextRenderer renderer) { m_textRenderer = std::move(renderer); }
    bool isJson() const { return m_format == Json; }
    // Standard output could not be written: nothing more is.
    bool hasFailed() const { return m_writeFailed; }

    void add(const CtlResult &result);
    // The table, when there is one; nothing in JSON mode.
    void finish();
    // A transfer's progress, on standard error and only when it is a terminal.
    void progress(const QString &host, qint64 done, qint64 total);
    // A scan's progress in addresses, the same way.
    void scanProgress(qint64 done, qint64 total);
    // A line on standard error beside the results; not with --quiet.
    void note(const QString &text);
    // A line on standard error that --quiet does not hold back.
    void error(const QString &text);

    static QByteArray jsonLine(const CtlResult &result);
    // What a table cell shows for a field value.
    static QString cellText(const QJsonValue &value);

signals:
    // Standard output could not be written (StandardOutput::reason() says why); once.
    void writeFailed();

private:
    QStringList row(const CtlResult &result) const;
    QByteArray csvRecord(const CtlResult &result) const;
    void writeCsvHeader();
    void write(const QByteArray &bytes);
    void showProgress(const QString &text);
    void toStandardError(const QString &text);

    Format m_format;
    bool m_csvHeaderWritten = false;
    bool m_progressToTerminal;
    bool m_quiet;
    bool m_writeFailed = false;
    bool m_progressShown = false;
    QList<CtlColumn> m_columns;
    QList<QStringList> m_rows;
    TextRenderer m_textRenderer;
};
