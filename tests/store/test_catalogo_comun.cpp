// Catalogue rules shared by the product form, the promotions screen and the phone link.
#include "store/acceso_conexion.h"
#include "store/catalogo_comun.h"

#include "comun/bd_temporal.h"

namespace {

using namespace catalogo_comun;

// Whole lists are compared, so a changed order, spelling or accent fails as surely as a missing
// option.
TEST(CatalogoComun, OpcionesDelFormulario) {
    EXPECT_EQ(OPCIONES_STOCK_MINIMO,
              QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "Omitir alertas", "Omitir stock"}));
    EXPECT_EQ(OPCIONES_TIPO_PRODUCTO,
              QStringList({"Patente", QStringLiteral("Genéricos (GI)"), "Similar", "Natural", "Alternativo"}));
    EXPECT_TRUE(OPCIONES_CATEGORIA.isEmpty());
    EXPECT_EQ(TEXTO_NUEVA_CATEGORIA, QStringLiteral("── Nueva categoría… ──"));
}

TEST(CatalogoComun, BanderasDeStock) {
    struct Caso {
        QString opcion;
        // First the flag for counting stock, then the one for raising alerts, in the order the
        // loop below unpacks them.
        std::pair<int, int> banderas;
    };
    const Caso casos[] = {
        {QStringLiteral("Omitir stock"), {0, 0}},
        {QStringLiteral("Omitir alertas"), {1, 0}},
        {QStringLiteral("5"), {1, 1}},
        {QStringLiteral("1"), {1, 1}},
        {QStringLiteral("8"), {1, 1}},
        // Anything but the two named options counts as a minimum.
        {QStringLiteral("omitir stock"), {1, 1}},
        {QString(), {1, 1}},
    };
    for (const Caso& c : casos) EXPECT_EQ(banderas_de_stock(c.opcion), c.banderas) << c.opcion.toStdString();
    // Uncounted pieces never raise an alert.
    for (const QString& o : OPCIONES_STOCK_MINIMO) {
        const auto [controla, alerta] = banderas_de_stock(o);
        EXPECT_FALSE(controla == 0 && alerta == 1) << o.toStdString();
    }
}

class CategoriasDisponibles : public BdTemporal {
protected:
    // Writes the row by direct SQL, so null and blank categories reach the table as given. It
    // commits at once, so the row is stored before the list is read.
    void producto(const QVariant& categoria, int activo = 1) {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (nombre, categoria, activo) VALUES ('p', ?, ?)"),
                          {categoria, activo});
        conexion_de(*db).commit();
    }
};

TEST_F(CategoriasDisponibles, PropiasPrimeroLuegoLasEnUsoSinRepetir) {
    // The configured names are a JSON array and keep their stored order, which is why "Vacunas"
    // comes before "Alimento" in the result.
    db->set_config(Database::CLAVE_CONFIG_CATEGORIAS, QStringLiteral(R"(["Vacunas", "Alimento"])"));
    producto(QStringLiteral("Antibiótico"));
    // Repeats are judged by exact text: "alimento" stays beside "Alimento", while the second and
    // third "Vacunas" add nothing. The null, empty and all-space categories further down are
    // dropped.
    producto(QStringLiteral("alimento"));
    producto(QStringLiteral("Vacunas"));
    producto(QStringLiteral("Vacunas"), 0);
    producto(QString());
    producto(QStringLiteral(""));
    producto(QStringLiteral("   "));
    EXPECT_EQ(categorias_disponibles(*db),
              QStringList({"Vacunas", "Alimento", "alimento", QStringLiteral("Antibiótico")}));
}

TEST_F(CategoriasDisponibles, EnUsoEnOrdenNocaseConAcentosAlFinal) {
    for (const char* c : {"zoo", "Ácaros", "baño", "Alimento", "Ñandú", "BAÑO"}) producto(QString::fromUtf8(c));
    // Inactive products still contribute their category, so "Inactiva" is expected in the list.
    producto(QStringLiteral("Inactiva"), 0);
    // NOCASE folds ASCII letters only: accented capitals sort after every unaccented letter.
    EXPECT_EQ(categorias_disponibles(*db),
              QStringList({"Alimento", QStringLiteral("BAÑO"), QStringLiteral("baño"), "Inactiva", "zoo",
                           QStringLiteral("Ácaros"), QStringLiteral("Ñandú")}));
}

TEST_F(CategoriasDisponibles, SinNadaLaListaEstaVacia) { EXPECT_TRUE(categorias_disponibles(*db).isEmpty()); }

TEST(CatalogoComun, CategoriaEquivalente) {
    // The padded " Alimento " is deliberate: it shows that trimming applies to the name looked up
    // and not to the candidates.
    const QStringList disponibles = {QStringLiteral("Vacunas"), QStringLiteral("Antibiótico"), QStringLiteral(" Alimento ")};
    struct Caso {
        QString nombre;
        std::optional<QString> esperada;
    };
    // A match ignores case, accents and outer spaces, and returns the spelling of the available
    // list: "  ANTIBIOTICO  " gives "Antibiótico". A blank name gives nullopt, the same answer as
    // an unknown one.
    const Caso casos[] = {
        {QStringLiteral("  ANTIBIOTICO  "), QStringLiteral("Antibiótico")},
        {QStringLiteral("antibiótico"), QStringLiteral("Antibiótico")},
        {QStringLiteral("vacunas"), QStringLiteral("Vacunas")},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("Juguetes"), std::nullopt},
        // Available names are not trimmed.
        {QStringLiteral("alimento"), std::nullopt},
    };
    // The comparison covers the returned spelling too, not just whether something matched.
    for (const Caso& c : casos) EXPECT_EQ(categoria_equivalente(c.nombre, disponibles), c.esperada) << c.nombre.toStdString();
    EXPECT_EQ(categoria_equivalente(QStringLiteral("vacunas"), {}), std::nullopt);
}

}  // namespace
