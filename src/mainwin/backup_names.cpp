/*
 * Turns a member and a day into a backup file name, and swaps the brackets in a chosen path's file
 * name while its folders stay untouched.
 */
#include "mainwin/backup_names.h"

QString ProposedBackupName(const QString& member, const QDate& day) {
    QString name = member;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name + QStringLiteral("%1%2.Mdb")
                      .arg(day.month(), 2, 10, QLatin1Char('0'))
                      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString WithFullWidthBrackets(const QString& path) {
    // With no "/" lastIndexOf gives -1, so nameStart is 0 and the whole path counts as the name.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    QString name = path.mid(nameStart);
    name.replace(QLatin1Char('['), QChar(0xFF3B)).replace(QLatin1Char(']'), QChar(0xFF3D));
    return path.left(nameStart) + name;
}
