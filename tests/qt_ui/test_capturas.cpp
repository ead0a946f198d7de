// Pictures of the kit's windows for a person to look at; written only when VET_CAPTURAS names a folder.
#include "qt_ui/principal/app_qt.h"
#include "qt_ui/principal/atajos_qt.h"
#include "qt_ui/principal/avisos_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/principal/estreno_qt.h"
#include "qt_ui/principal/login_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "qt_ui/principal/ventana_qt.h"

#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/ayuda_pruebas_qt.h"
#include "comun/bd_temporal.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTranslator>
#include <QToolTip>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>

namespace {

// An unset variable and one set to nothing both give an empty string, which the tests take as the
// signal to skip.
QString carpeta_capturas() { return qEnvironmentVariable("VET_CAPTURAS"); }

// grab() paints the widget as it is laid out at that moment, so it is shown first and the 50 ms
// wait lets pending layout and paint events run. A save that fails, for instance into a folder
// that does not exist, fails the test, but ASSERT_TRUE returns from this helper alone and the
// caller goes on to its next picture. Hiding the widget afterwards is left to the caller.
void guardar(QWidget* w, const QString& nombre) {
    w->show();
    QTest::qWait(50);
    ASSERT_TRUE(w->grab().save(QDir(carpeta_capturas()).filePath(nombre + ".png")));
}

// A table screen over five fixed rows held in memory, so its picture does not depend on what the
// database holds. buscar() supplies the rows, columnas() says how they are drawn and texto_pie()
// counts those that passed the search.
class Productos : public PantallaTabla {
public:
    explicit Productos(const ContextoPantalla& c) : PantallaTabla(c) {
        titulo = "📦  Productos";
        ayuda_busqueda = "Nombre, código o categoría";
        // Called from this constructor's body: virtual calls made while the base is still being
        // constructed would not reach the overrides below.
        armar();
    }

protected:
    QList<Columna> columnas() override {
        using tablas_qt::campo;
        // Designated members must follow the order in which Columna declares them. Stock turns red
        // at 2 or less, here Pipeta (2) and Desparasitante (1). The discount is drawn as text but
        // sorted by the number in pct; sorted as text, "10%" would come before "5%".
        return {
            {.etiqueta = "Código", .dibujar = campo("codigo"), .ancho = 90},
            {.etiqueta = "Nombre", .dibujar = campo("nombre"), .ancho = 300},
            {.etiqueta = "Stock", .dibujar = campo("stock"), .ancho = 80, .centrada = true,
             .color = [](const Fila& f) { return f.entero("stock") <= 2 ? std::optional<QString>("#c62828") : std::nullopt; }},
            {.etiqueta = "Descuento", .dibujar = [](const Fila& f) { return QVariant(QString("%1%").arg(f.entero("pct"))); },
             .ancho = 100, .ordenar = campo("pct"), .centrada = true},
        };
    }
    Filas buscar(const QString& t) override {
        const QStringList c{"id", "codigo", "nombre", "stock", "pct"};
        // Values follow the order of the names in c. Emoji, accents and a bold tag are in the
        // names so the pictures show how the table draws them.
        Filas todas{Fila(c, {1, "A-001", "Croquetas adulto 20 kg", 14, 5}),
                    Fila(c, {2, "A-002", "Pipeta antipulgas 🐶", 2, 10}),
                    Fila(c, {3, "M-010", "Vacuna séxtuple", 30, 0}),
                    Fila(c, {4, "M-011", "Desparasitante <b>oral</b>", 1, 15}),
                    Fila(c, {5, "J-100", "Juguete ❤ mordedera", 8, 5})};
        Filas r;
        // An empty search text is contained in any string, so it lets the five rows through.
        for (const Fila& f : todas)
            if (f.texto("nombre").contains(t, Qt::CaseInsensitive)) r << f;
        return r;
    }
    void poner_botones(QHBoxLayout* b) override {
        b->addWidget(boton("➕ Agregar", estilos_qt::EXITO, [] {}));
        b->addWidget(boton("✏ Editar", estilos_qt::AZUL_SUAVE, [] {}, estilos_qt::PRIMARIO_OSCURO));
        b->addWidget(boton("🗑 Eliminar", estilos_qt::PELIGRO, [] {}));
    }
    QString texto_pie(const Filas& f) override { return QString("%1 productos").arg(f.size()); }
};

}  // namespace

TEST_F(BdTemporal, CapturasDeLasVentanas) {
    // GTEST_SKIP returns from the test body, so without a folder nothing below runs.
    if (carpeta_capturas().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();  // the application font with the emoji family

    DialogoBienvenida bienvenida;
    // Typed as key events, which make a line edit report an edit by the user; setText would not.
    QTest::keyClicks(bienvenida.nombre, "Clinica Patitas");
    guardar(&bienvenida, "bienvenida");
    bienvenida.hide();

    DialogoPrimerAdmin admin(*db);
    guardar(&admin, "primer_admin");
    admin.hide();

    db->crear_empleado("ana", "1234", "Ana López Díaz", true);
    db->crear_empleado("beto", "1234", "Beto Gil Sol", false);
    QImage logo(300, 150, QImage::Format_RGB32);
    logo.fill(QColor("#00897b"));
    // The logo has to be on disk before the login window is built, because that window is handed
    // the folder and not the image.
    ASSERT_TRUE(logo.save(carpeta.filePath("logo.png")));
    VentanaLogin login(*db, nullptr, false, carpeta.path());
    // The error text is written straight into its label, so no failed login is needed for the
    // picture.
    login.error->setText("Usuario o contraseña incorrectos.");
    guardar(&login, "login");
    login.hide();

    {
        // Armed before the question is asked, since askyesno returns when the box has been
        // answered. The handler takes the picture and then presses Escape, which lets the call
        // below come back.
        AlMostrarse<QMessageBox> ver([](QMessageBox* w) {
            QTest::qWait(50);
            // EXPECT and not ASSERT: an ASSERT that failed would leave the lambda before the
            // Escape and the box would stay open.
            EXPECT_TRUE(w->grab().save(QDir(carpeta_capturas()).filePath("pregunta_destructiva.png")));
            QTest::keyClick(w, Qt::Key_Escape);
        });
        dialogos_qt::askyesno("Confirmar", "¿Eliminar 'Croquetas adulto 20 kg'? No se puede deshacer.");
    }

    for (bool oscuro : {false, true}) {
        Productos p({.db = *db, .oscuro = oscuro});
        p.resize(1000, 420);
        p.show();
        // Column 3 is the discount, so the order is 0, 5, 5, 10, 15. Sorting before selecting
        // makes row 1 one of the two 5% products.
        p.tabla->sortByColumn(3, Qt::AscendingOrder);
        p.tabla->selectRow(1);
        guardar(&p, oscuro ? "tabla_oscura" : "tabla_clara");
    }
}

// The windows the first walk through found faults in, as a person sees them, in both themes.
TEST_F(BdTemporal, CapturasDeLosArreglos) {
    if (carpeta_capturas().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    // Held until the end of the test: Qt's own texts, such as the entries of the context menu
    // below, stay translated just as long as the translator exists.
    std::unique_ptr<QTranslator> espaniol(app_qt::traducir_textos_de_qt(*qApp));
    // While this object lives, message boxes are answered and recorded instead of shown, so none
    // can hold up the run.
    auto silencio = dialogos_qt::silenciar();
    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "1234", "Ana López Díaz", true));
    db->set_config("nombre_farmacia", "Veterinaria del Bosque y Clínica de Pequeñas Especies");
    db->set_notas_personalizadas({"Surtir pedido del proveedor el viernes", "", ""});
    db->cargar_bd_ejemplo();
    for (bool oscuro : {false, true}) {
        const QString tema = oscuro ? "_oscuro" : "_claro";
        // Qt passes a parent's style sheet down to its children, so this otherwise empty widget
        // gives the dialogs below their theme.
        QWidget padre;
        padre.setStyleSheet(estilos_qt::hoja(oscuro));
        for (const QSize pantalla : {QSize(1366, 768), QSize(1024, 768)}) {
            for (bool plegada : {false, true}) {
                VentanaPrincipal v(*db, admin, oscuro);
                // alternar_plegado() flips the state, so it is compared first; the wanted state
                // results whichever way the window starts.
                if (v.plegado != plegada) v.alternar_plegado();
                v.resize(pantalla.width(), pantalla.height() - 40 - pantalla_qt::ALTO_DEL_MARCO);
                v.marco_rail->verticalScrollBar()->setValue(v.marco_rail->verticalScrollBar()->maximum());
                // Two themes, two sizes and two rail states give eight pictures, with names such
                // as ventana_1366_plegada_claro.
                guardar(&v, QString("ventana_%1%2%3").arg(pantalla.width()).arg(plegada ? "_plegada" : "").arg(tema));
                if (pantalla.width() == 1366 && !plegada) {
                    QToolTip::showText(v.nombre_negocio->mapToGlobal(QPoint(4, 4)), v.nombre_negocio->texto_completo(),
                                       v.nombre_negocio);
                    QTest::qWait(50);
                    // A tooltip is a top-level window of its own and does not appear in a grab of
                    // v. Its class is private to Qt, hence the search by class name.
                    for (QWidget* w : QApplication::topLevelWidgets()) {
                        if (w->inherits("QTipLabel") && w->isVisible()) {
                            EXPECT_TRUE(w->grab().save(QDir(carpeta_capturas()).filePath("tooltip" + tema + ".png")));
                        }
                    }
                    QToolTip::hideText();
                }
                v.hide();
            }
        }
        DialogoAbrirTurno abrir(&padre, db.get());
        guardar(&abrir, "abrir_turno" + tema);
        abrir.hide();
        // The shift opened in the light pass is still open in the dark one, so one is opened just
        // when there is none. This also makes the dereference of turno_abierto() below valid.
        if (!db->turno_abierto()) db->abrir_turno("ana", 500);
        DialogoCerrarTurno cerrar(&padre, *db, *db->turno_abierto());
        guardar(&cerrar, "cerrar_turno" + tema);
        cerrar.hide();
        DialogoTurnoAbierto eleccion(&padre);
        guardar(&eleccion, "turno_abierto" + tema);
        eleccion.hide();
        DialogoNotas notas(&padre, *db);
        guardar(&notas, "notas" + tema);
        notas.hide();
        DialogoPendientes pendientes(&padre, *db);
        guardar(&pendientes, "por_llamar" + tema);
        pendientes.hide();
        DialogoAtajos atajos(&padre, *db, {{"tab:productos", "📦 Productos"}});
        guardar(&atajos, "atajos" + tema);
        atajos.hide();
        QLineEdit campo(&padre);
        // createStandardContextMenu() hands the menu over to the caller. Being declared after
        // campo, it is destroyed first, while the line edit still exists.
        std::unique_ptr<QMenu> menu(campo.createStandardContextMenu());
        menu->setStyleSheet(estilos_qt::hoja(oscuro));
        guardar(menu.get(), "menu_contextual" + tema);
        menu->hide();
    }
    DialogoPrimerAdmin primero(*db);
    pruebas_qt::teclear(primero.nombre, "María Fernanda Hernández Castañeda");
    guardar(&primero, "primer_admin");
    primero.hide();
}
