#pragma once
// Typing into a number field replaces what it holds, however the field was reached.
#include <QObject>
#include <QString>

class QApplication;
class QDoubleSpinBox;
class QWidget;

class SeleccionarAlEnfocar : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
};

namespace campos_qt {
// Creates the one filter on first use and installs it on the application; later calls reuse it.
SeleccionarAlEnfocar* que_las_cantidades_se_reemplacen(QApplication* app);

struct Decimal {
    double maximo = 1'000'000.0;
    int decimales = 2;
    QString prefijo = {};
    bool separadores = true;  // thousands separators shown
};
// A decimal field from 0, starting at 0, that writes "1,234.50" whatever the system locale says
// (Qt's Spanish number forms are not the ones the clinic reads).
QDoubleSpinBox* campo_decimal(QWidget* padre, const Decimal& como = {});
}  // namespace campos_qt
