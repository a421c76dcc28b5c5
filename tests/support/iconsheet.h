#pragma once

#include "../export/imagecompare.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>

namespace testsupport {

// Compares a drawn contact sheet of icons with the one kept at `keptPath`.
// The sheet drawn is saved at `drawnPath` to look at; with
// TOBRINEL_UPDATE_ICON_SHEET=1 it replaces the kept one first. Up to one
// pixel in a thousand may differ by more than 24 in a channel.
inline void expectSheetMatchesKept(const QImage &drawn, const QString &keptPath, const QString &drawnPath)
{
    const QImage sheet = drawn.convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QFileInfo(drawnPath).absolutePath());
    ASSERT_TRUE(sheet.save(drawnPath));
    if (qEnvironmentVariableIntValue("TOBRINEL_UPDATE_ICON_SHEET") == 1) {
        QDir().mkpath(QFileInfo(keptPath).absolutePath());
        ASSERT_TRUE(sheet.save(keptPath));
    }
    const QImage kept = QImage(keptPath).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(kept.size(), sheet.size());
    EXPECT_LE(pixelsDiffering(sheet, kept, 24), sheet.width() * sheet.height() / 1000);
}

} // namespace testsupport
