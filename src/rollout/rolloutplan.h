#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a staged installation is to do: the image as it was when the work was planned, the
// devices in order and how they are taken. The first `canary` devices go first, alone in
// their stage; the others follow in batches of `batch`, each batch up to `parallel` devices
// at a time. A failing canary halts the work; after the canaries, the failure budget does:
// `maxFailures` devices when it is set (>= 0), else `maxFailuresPercent` of the devices after
// the canaries. Between stages the work pauses `pauseSeconds`, or waits for the user's
// go-ahead (`confirm`).
struct RolloutPlan
{
    static constexpr int defaultCanary = 1;
    static constexpr int defaultBatch = 5;
    static constexpr int defaultFailurePercent = 10;

    QString imagePath;
    QString imageKind;    // "software", "firmware", ... (SoftwareImage::kindName())
    QString imageVersion; // the version a device reports once it runs the image
    qint64 imageSize = 0;
    QByteArray imageSha256; // lower-case hex, taken when the work was planned

    QStringList hosts;
    int canary = defaultCanary;
    int batch = defaultBatch;
    int parallel = defaultBatch;
    int maxFailures = -1;
    int maxFailuresPercent = defaultFailurePercent;
    int pauseSeconds = 0;
    bool confirm = false;
    int checkSeconds = 600; // how long a device may take to report the image's version

    int canaryCount() const;
    // Stages are counted from 0; the canaries, when there are any, are stage 0.
    int stageOf(int position) const;
    int stageCount() const;
    // How many devices after the canaries may fail before the work halts.
    int allowedFailures() const;
    // The budget as the user gave it: "3" or "10%".
    QString budgetText() const;
};
