// The details a file dialog lists beside each name (size, type, date) in the application's
// display locale: Qt's file system model writes sizes and dates in the system's locale and leaves
// its folder type untranslated.
#pragma once

#include <QIdentityProxyModel>

class TFileDetailsModel : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;

    // The file system model's columns.
    enum TColumn { kName = 0, kSize = 1, kType = 2, kDate = 3 };
};
