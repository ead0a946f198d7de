#pragma once
// Fitting windows to the screen they open on (counter PCs often have 1366 x 768 screens).
#include <QDialog>
#include <QLabel>
#include <QRect>
#include <QSize>

#include <optional>

class PantallaTabla;
class QLayout;
class QScrollArea;

namespace pantalla_qt {

constexpr int ALTO_DEL_MARCO = 40;

// The available rectangle of the widget's screen (the primary one without a widget); nothing without screens.
std::optional<QRect> area_disponible(const QWidget* widget = nullptr);
QSize tamano_que_cabe(const QWidget* widget, int ancho, int alto, const std::optional<QRect>& area = std::nullopt);
QScrollArea* area_con_barras(QWidget* interior, bool horizontal = true);
void encajar_en_la_pantalla(QWidget* ventana, int margen = 0, const std::optional<QRect>& area = std::nullopt);
// Inserts `fila` into a list screen right below its search row.
void segundo_renglon(PantallaTabla* pantalla, QLayout* fila);

}  // namespace pantalla_qt

// A label that shows as much of its text as fits, ending in "…", with the whole text as tooltip.
class EtiquetaQueSeEncoge : public QLabel {
    Q_OBJECT
public:
    explicit EtiquetaQueSeEncoge(const QString& texto = QString(), QWidget* parent = nullptr);
    void setText(const QString& texto);
    QString texto_completo() const { return completo_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* evento) override;
    // The first resize reaches the label just before it becomes visible.
    void showEvent(QShowEvent* evento) override;

private:
    void acomodar();
    QString completo_;
};

// A dialog that fits itself to its screen the first time it is shown.
class DialogoQueCabe : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    bool ajustado() const { return ajustado_; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    bool ajustado_ = false;
};
