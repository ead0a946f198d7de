#pragma once
// Typing into a number field replaces what it holds, however the field was reached.
#include <QObject>

class QApplication;

class SeleccionarAlEnfocar : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
};

namespace campos_qt {
// Creates the one filter on first use and installs it on the application; later calls reuse it.
SeleccionarAlEnfocar* que_las_cantidades_se_reemplacen(QApplication* app);
}  // namespace campos_qt
