#pragma once
// The windows of the sale ticket: its settings with a live preview, the ticket of a stored sale with
// printing, and the registry of the printers the program prints on.
#include "documents/ticket.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "store/fila.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

#include <nlohmann/json.hpp>

class Database;
class ModeloTabla;
class OrdenPorClave;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class TrabajoEnSegundoPlano;

namespace pantallas_qt {
class Registro;
}

namespace ticket_qt {

inline const QList<int> TAMANOS_LETRA{20, 22, 24, 26, 28, 30};
constexpr int ANCHO_PREVIA = 430;
constexpr int ALTO_PREVIA = 520;

// The width left for an image inside a scroll area, its vertical bar and frame taken off; at least 50.
int ancho_util(const QScrollArea* area);
// The pixmap scaled to exactly `ancho`, proportions kept, smoothly; an empty one or one already that
// wide comes back as it is.
QPixmap ajustar_al_ancho(const QPixmap& pixmap, int ancho);
// The image as RGBA in a pixmap that owns its pixels.
QPixmap pixmap_de(const QImage& imagen);

// What the settings dialog shows for a stored value: the offered size nearest to it (the smaller on a
// tie), the index of the paper nearest to it (the narrower on a tie), of the scale (the first when not
// offered) and of the family (the first when not offered).
int tamano_ofrecido(qint64 guardado);
int indice_papel(qint64 ancho_guardado);
int indice_escala(qint64 escala_guardada);
int indice_familia(const QString& familia);

// The business name tickets carry: `nombre_farmacia`, "Mi Veterinaria" when it was never set.
QString nombre_del_negocio(Database& db);
// The sample sale of the settings preview and its two lines, with big figures (the worst case).
Fila venta_de_muestra();
Filas detalle_de_muestra();

// The system name of the first registered printer marked default, in the registry's order; nothing
// when none is marked (the system's default printer prints).
std::optional<QString> impresora_del_ticket(Database& db);

// Registers every listed system name not yet registered (alias = system name); the first one added
// is marked default only when the registry was empty. A name the store refuses is skipped. Returns
// how many were added.
int registrar_detectadas(Database& db, const QStringList& nombres);

// The openers "ticket" and "impresoras" of the administrators' menu.
void registrar(pantallas_qt::Registro& registro);

}  // namespace ticket_qt

// An administrator chooses how tickets look, with a live preview on a sample sale. Nothing is stored
// before "Guardar".
class DialogoConfigTicket : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoConfigTicket(QWidget* padre, Database& db, const std::optional<QString>& nombre_negocio = std::nullopt);

    bool guardado() const { return guardado_; }
    // The seven settings as the controls hold them now, as "Guardar" would store them.
    nlohmann::json config_actual() const;
    const QList<ticket::CampoExtra>& campos() const { return campos_; }
    // The last preview drawn (null when drawing failed) and the text shown in its place.
    const QImage& imagen_previa() const { return imagen_previa_; }
    QString texto_previa() const;

    QComboBox* familia = nullptr;
    QComboBox* tamano = nullptr;
    QComboBox* papel = nullptr;
    QComboBox* escala = nullptr;
    QCheckBox* logo = nullptr;
    QCheckBox* negrita = nullptr;
    QTableView* tabla_campos = nullptr;
    QLineEdit* texto_campo = nullptr;
    QComboBox* posicion_campo = nullptr;
    QPushButton* boton_agregar = nullptr;
    QPushButton* boton_quitar = nullptr;
    QPushButton* boton_guardar = nullptr;
    QPushButton* boton_cancelar = nullptr;
    QScrollArea* area_previa = nullptr;

private:
    void redibujar();
    void agregar_campo();
    void quitar_campo();
    void guardar();
    void poner_campos();

    Database& db_;
    QString nombre_;
    std::optional<QString> logo_;
    QList<ticket::CampoExtra> campos_;
    ModeloTabla* modelo_campos_ = nullptr;
    OrdenPorClave* orden_campos_ = nullptr;
    QLabel* previa_ = nullptr;
    QImage imagen_previa_;
    bool guardado_ = false;
};

// The ticket of a stored sale, drawn once at opening, with printing on the marked printer.
class DialogoTicket : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoTicket(QWidget* padre, Database& db, const Fila& venta, const Filas& detalle,
                  const std::optional<QString>& nombre_negocio = std::nullopt);

    const QImage& imagen() const { return imagen_; }
    QString texto_previa() const;
    // What the window says while a print is under way ("Imprimiendo…"), empty otherwise.
    QString estado() const;

    QPushButton* boton_imprimir = nullptr;
    QPushButton* boton_cerrar = nullptr;
    QScrollArea* area_previa = nullptr;

private:
    void imprimir();

    Database& db_;
    QImage imagen_;
    QLabel* previa_ = nullptr;
    QLabel* estado_ = nullptr;
    TrabajoEnSegundoPlano* trabajo_ = nullptr;
};

// The registry of printers: detect the installed ones, mark the default, delete entries.
class DialogoImpresoras : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoImpresoras(QWidget* padre, Database& db);
    void refrescar();
    QString estado() const;

    QPushButton* boton_detectar = nullptr;
    QPushButton* boton_predeterminada = nullptr;
    QPushButton* boton_eliminar = nullptr;
    QPushButton* boton_cerrar = nullptr;
    QTableView* tabla = nullptr;
    ModeloTabla* modelo = nullptr;
    OrdenPorClave* proxy = nullptr;

private:
    void detectar();
    void usar_como_predeterminada();
    void eliminar();
    std::optional<Fila> seleccionada();

    Database& db_;
    QLabel* estado_ = nullptr;
    TrabajoEnSegundoPlano* trabajo_ = nullptr;
};
