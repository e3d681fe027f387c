#include "editor/qt/file_dialog_details.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QLocale>

QVariant TFileDetailsModel::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || !index.isValid()) {
        return QIdentityProxyModel::data(index, role);
    }
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
        case kSize:
            if (!files->isDir(source)) {
                return QLocale().formattedDataSize(files->size(source));
            }
            break;
        case kType:
            if (files->isDir(source)) {
                return QStringLiteral("Папка");
            }
            break;  // the file's MIME type, whose comment follows the display locale
        case kDate:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
    }
    return QIdentityProxyModel::data(index, role);
}
