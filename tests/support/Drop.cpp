#include "Drop.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace kolvane::test {

QUrl FileUrl(const std::filesystem::path& path) {
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path.native()).toPercentEncoding("/"));
}

bool DropPaths(QWidget* target, const std::vector<std::filesystem::path>& paths) {
  QList<QUrl> urls;
  for (const std::filesystem::path& p : paths) urls << FileUrl(p);
  return DropUrls(target, urls);
}

bool DropUrls(QWidget* target, const QList<QUrl>& urls) {
  // As the desktop hands them over: a list of encoded URLs, one per line.
  QByteArray list;
  for (const QUrl& url : urls) list += url.toEncoded() + "\r\n";
  QMimeData mime;
  mime.setData("text/uri-list", list);
  // Near the lower right corner, where a tab panel has neither tab titles nor controls.
  const QPoint at(target->width() - 5, target->height() - 5);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return true;
}

}  // namespace kolvane::test
