// Every screen and window of the program on the counter's 1366x768 screen (a 40-px task bar below), in the
// real main window with the sidebar shown, in both themes: each button is on screen and no money figure
// or code shows cut.
#include "comun/bd_temporal.h"

#include "qt_ui/clinica/agenda_qt.h"
#include "qt_ui/principal/avisos_qt.h"
#include "qt_ui/ayuda_capturas.h"
#include "qt_ui/ayuda_encaje.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/dobles_ventana.h"
#include "qt_ui/clinica/expediente_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/clinica/hospital_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/clinica/personas_qt.h"
#include "qt_ui/principal/ventana_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include <iostream>

namespace {

// Looks at every framed window as soon as it shows (before the silent mode closes it).
class RevisarVentanas : public QObject {
public:
    RevisarVentanas() {
        { auto primero = dialogos_qt::silenciar(); }  // the closer first, so that we are asked before it
        qApp->installEventFilter(this);
    }
    ~RevisarVentanas() override { qApp->removeEventFilter(this); }
    RevisarVentanas(const RevisarVentanas&) = delete;
    RevisarVentanas& operator=(const RevisarVentanas&) = delete;

    QString caso;
    QStringList vistas;
    QStringList fallas;

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        auto* d = qobject_cast<QDialog*>(objeto);
        if (evento->type() != QEvent::Show || !d || !d->isWindow() || qobject_cast<QMessageBox*>(d)) return false;
        QPointer<QDialog> vivo(d);
        QTimer::singleShot(0, d, [this, vivo, caso = caso] {
            if (!vivo || !vivo->isVisible()) return;
            revisar(vivo.data(), caso + QStringLiteral(" / ") + vivo->windowTitle());
        });
        return false;
    }

    // A dialog within the screen; the main window, which the test sizes itself, within its own area.
    void revisar(QWidget* ventana, const QString& donde) {
        vistas << donde;
        const bool dialogo = qobject_cast<QDialog*>(ventana);
        const QRect pantalla =
            dialogo ? *pantalla_qt::area_disponible(ventana) : QRect(ventana->mapToGlobal(QPoint(0, 0)), ventana->size());
        if (dialogo && !pantalla.contains(ventana->frameGeometry()))
            fallas << QStringLiteral("%1: la ventana (%2x%3) no cabe").arg(donde).arg(ventana->frameGeometry().width()).arg(ventana->frameGeometry().height());
        // A screen's buttons show without scrolling the page; a dialog's body may scroll under its own.
        // The main window's sidebar scrolls by design: its shown page is what must fit.
        auto* principal = qobject_cast<VentanaPrincipal*>(ventana);
        QWidget* raiz = principal ? principal->paginas->currentWidget() : ventana;
        for (const QString& b : encaje::botones_fuera(raiz, pantalla, !dialogo)) fallas << donde + QStringLiteral(": fuera ") + b;
        for (const QString& c : encaje::cifras_cortadas(ventana)) fallas << donde + QStringLiteral(": cortada ") + c;
        for (const QString& b : encaje::botones_cortados(raiz)) fallas << donde + QStringLiteral(": botón cortado ") + b;
        for (const QString& e : encaje::encabezados_cortados(ventana)) fallas << donde + QStringLiteral(": ") + e;
        if (!capturas::carpeta().isEmpty())  // pictures for a person to look at
            ventana->grab().save(QDir(capturas::carpeta()).filePath(QString(donde).replace(QLatin1Char('/'), QLatin1Char('-')) + ".png"));
    }
};

class ALaMedida : public EnLaVentana<BdTemporal> {
protected:
    void SetUp() override {
        EnLaVentana<BdTemporal>::SetUp();
        reloj::fijar(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    }
};

TEST_F(ALaMedida, CadaPantallaYCadaVentanaCabenEnLaPantallaDelMostrador) {
    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    db->cargar_bd_ejemplo();
    // Figures as long as a busy clinic's: a million-peso inventory, a 13-digit code.
    db->agregar_producto("7501234567890", "Vacuna séxtuple", "", "Vacunas", 1234.56, 150000.0, 1000, 5, "", "", "");
    db->abrir_turno("ana", 1500.0);
    // A card sale in the shift: the cash cut then explains what does not enter the drawer.
    db->registrar_venta(Carrito{{.nombre = "Cirugía", .cantidad = 1, .precio_unitario = 12345.67}}, "Tarjeta",
                        "Cliente Mostrador", std::nullopt);
    const Fila mascota = db->listar_mascotas().first();
    // The longest age the pets list words: "11 años 11 meses".
    db->agregar_mascota(mascota.entero("cliente_id"), "Abuelo", "Perro", {.fecha_nacimiento = "2014-03-11"});
    // The alerts on a long-kept file: more due boosters than the window can list.
    for (int i = 0; i < 40; ++i)
        db->registrar_aplicacion(mascota.entero("id"), "vacuna", QStringLiteral("Refuerzo %1").arg(i),
                                 {.fecha_refuerzo = "2026-03-12"});

    const QRect pantalla = *pantalla_qt::area_disponible();
    ASSERT_EQ(pantalla.size(), QSize(1366, 728));
    RevisarVentanas revisar;
    for (const bool oscuro : {false, true}) {
        ventana = std::make_unique<VentanaPrincipal>(*db, admin, oscuro);
        ventana->resize(1366, 728 - pantalla_qt::ALTO_DEL_MARCO);
        ventana->show();
        ASSERT_FALSE(ventana->plegado);
        const QString tema = oscuro ? QStringLiteral("oscuro") : QStringLiteral("claro");
        for (const QString& id : pantallas_qt::registro().pantallas()) {
            ventana->mostrar(id);
            QCoreApplication::processEvents();
            revisar.revisar(ventana.get(), id + QStringLiteral(" ") + tema);
        }
        // The appointment book's date title reads well on the theme's background.
        auto* agenda = ventana->findChild<VentanaAgenda*>();
        ASSERT_TRUE(agenda);
        ventana->mostrar(QStringLiteral("agenda"));
        QCoreApplication::processEvents();
        const double nitidez = encaje::contraste(agenda->ui.dia->palette().color(QPalette::WindowText),
                                                 agenda->palette().color(QPalette::Window));
        EXPECT_GE(nitidez, 4.5) << tema.toStdString();
        // The cash register with its hint for a code no product has, and a cart long enough to scroll.
        ventana->mostrar(QStringLiteral("ventas"));
        auto* caja = qobject_cast<TabVentas*>(ventana->pantalla(QStringLiteral("ventas")));
        ASSERT_TRUE(caja);
        for (const Fila& p : db->buscar_productos().mid(0, 12)) caja->agregar_producto(p);
        caja->busqueda->setText(QStringLiteral("7509999999999"));
        caja->buscar();
        QCoreApplication::processEvents();
        ASSERT_TRUE(caja->pista->isVisible());
        revisar.revisar(ventana.get(), QStringLiteral("ventas con aviso ") + tema);
        caja->carrito.clear();
        for (const QString& id : pantallas_qt::registro().abridores()) {
            if (id == QStringLiteral("eliminar_bd_ejemplo")) continue;  // answered yes, it would empty the file
            revisar.caso = id + QStringLiteral(" ") + tema;
            (*pantallas_qt::registro().abridor_de(id))({.ventana = ventana.get(), .db = *db, .es_admin = true});
        }
        revisar.caso = tema;
        DialogoConsulta(ventana.get(), *db, mascota).exec();
        DialogoAplicacion(ventana.get(), *db, mascota).exec();
        DialogoAlertas(ventana.get(), *db, {}).exec();
        DialogoPendientes(ventana.get(), *db).exec();
        DialogoCerrarTurno(ventana.get(), *db, *db->turno_abierto()).exec();
        FormularioMascota(ventana.get(), *db).exec();
        FormularioCliente(ventana.get(), *db).exec();
        FormularioCita(ventana.get(), *db).exec();
        FormularioIngreso(ventana.get(), *db).exec();
        FormularioMascotaRapida(ventana.get(), *db).exec();
        ventana.reset();
    }
    // Each window opened above was looked at, in both themes.
    for (const QString tema : {"claro", "oscuro"})
        for (const QString titulo : {"Consulta de Canela", "Aplicación a Canela", "Alertas", "A quién llamar",
                                     "Cerrar turno de caja", "Agregar mascota", "Agregar cliente", "Nueva cita",
                                     "Ingresar mascota", "Nueva mascota", "Información de la veterinaria", "Versión"})
            EXPECT_TRUE(revisar.vistas.contains(tema + " / " + titulo) ||
                        revisar.vistas.filter(" " + tema + " / " + titulo).size() == 1)
                << (tema + " / " + titulo).toStdString();
    if (qEnvironmentVariableIsSet("VET_VISTAS")) std::cerr << revisar.vistas.join(QLatin1Char(10)).toStdString();
    EXPECT_TRUE(revisar.fallas.isEmpty()) << revisar.fallas.join('\n').toStdString();
}

// A dialog squeezed below its natural height (a smaller screen, a user's resize) keeps its buttons' captions
// whole: the vaccine form's quick buttons lost their accents ("En 1 año") to their sheet's padding.
TEST_F(ALaMedida, UnDialogoApretadoNoCortaLosBotones) {
    db->cargar_bd_ejemplo();
    const Fila mascota = db->listar_mascotas().first();
    DialogoAplicacion dialogo(nullptr, *db, mascota);
    dialogo.show();
    dialogo.resize(dialogo.width(), 200);
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialogo.ui.atajos.isEmpty());
    const QStringList cortados = encaje::botones_cortados(&dialogo);
    EXPECT_TRUE(cortados.isEmpty()) << cortados.join('\n').toStdString();

    // A window that fits keeps no scrolling body: the layout's minimum is then what the kit's small
    // buttons get.
    QWidget ventana;
    auto* fila = new QHBoxLayout(&ventana);
    for (const QString& texto : {QStringLiteral("En 1 año"), QStringLiteral("Ñandú")})
        fila->addWidget(marco_qt::boton(texto, estilos_qt::FONDO_ALT, nullptr, {.alto = 26}));
    ventana.show();
    ventana.resize(ventana.minimumSizeHint());
    QCoreApplication::processEvents();
    const QStringList apretados = encaje::botones_cortados(&ventana);
    EXPECT_TRUE(apretados.isEmpty()) << apretados.join('\n').toStdString();
}

}  // namespace
