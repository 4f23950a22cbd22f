#pragma once

#include "ctlcolumn.h"
#include "ctlresult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Prints the results of a subcommand on standard output: a table whose column widths
// follow the contents (printed by finish(), once every row is known), or with --json one
// compact JSON object per result and line, written and flushed at once so that a script
// can read the lines as they come. A JSON line starts with "host", "ok", "code" and
// "error", then the command's fields in name order. Control characters a device sent
// never reach the terminal raw: the table shows them as "?", JSON escapes them.
class CtlOutput : public QObject
{
    Q_OBJECT
public:
    CtlOutput(bool json, bool progressToTerminal, QObject *parent = nullptr);

    void setColumns(const QList<CtlColumn> &columns);
    // Without --json, results are printed at once as this text instead of table rows
    // (commands whose result is a block, not a row).
    using TextRenderer = std::function<QByteArray(const CtlResult &)>;
    void setTextRenderer(TextRenderer renderer) { m_textRenderer = std::move(renderer); }
    bool isJson() const { return m_json; }

    void add(const CtlResult &result);
    // The table, when there is one; nothing in JSON mode.
    void finish();
    // A transfer's progress, on standard error and only when it is a terminal.
    void progress(const QString &host, qint64 done, qint64 total);
    // A line on standard error (a warning beside the results).
    void note(const QString &text);

    static QByteArray jsonLine(const CtlResult &result);
    // What a table cell shows for a field value.
    static QString cellText(const QJsonValue &value);

private:
    QStringList row(const CtlResult &result) const;
    static void write(const QByteArray &bytes, bool flush);

    bool m_json;
    bool m_progressToTerminal;
    bool m_progressShown = false;
    QList<CtlColumn> m_columns;
    QList<QStringList> m_rows;
    TextRenderer m_textRenderer;
};
