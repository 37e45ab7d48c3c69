#pragma once

#include <QIcon>

#include <functional>

// An icon whose images are made when it is first drawn or measured. Start-up
// makes many icons that are never shown; each one made at once costs image
// decoding, and the first one loads every image format plug-in.
QIcon LazyIcon(std::function<QIcon()> make);

// An icon of one PNG image, read when first used; magenta is transparent in
// an image without an alpha channel.
QIcon LazyPngIcon(const QString &path);

// Makes the application style hand out the menu and tool bars' extension
// arrows as lazy icons: they are shown only when a bar overflows, and making
// them at once loads the image format plug-ins at every start. Keeps the
// style the user chose (desktop, -style, QT_STYLE_OVERRIDE). Call after the
// QApplication exists, before the first widget.
void UseLazyExtensionIcons();
