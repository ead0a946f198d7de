#pragma once
// Secrets kept in the settings (mail and invoicing passwords, terminal tokens, the phone pairing key)
// are stored protected for the current operating-system user, so a copy of the database file does not
// reveal them on another computer or account.
#include <QString>

#include <optional>

namespace seguridad {

// The protected text (standard Base64, ASCII) for `texto`. Empty or null comes back as it came.
// Throws ErrorOperacional when the platform cannot protect it; never returns the secret in clear.
QString cifrar_texto(const QString& texto);

// The secret behind a protected text. Empty or null comes back as it came, and so does anything that
// is not a protected text this user can unprotect (a value stored in clear, one from another
// computer). Never fails.
QString descifrar_texto(const QString& texto_guardado);

// What a reader that is about to use a secret says when the stored value is protected text that cannot be
// unprotected (this user's key was lost, the value was altered, it comes from another computer).
extern const QString SECRETO_ILEGIBLE;  // "no se pudo leer la contraseña guardada: escríbela de nuevo"
// The same words at the start of a sentence: "No se pudo leer…".
QString secreto_ilegible_al_inicio();

// The secret behind a stored value, for a reader about to use it: as descifrar_texto, except that a value
// that is protected text this user cannot unprotect gives nothing instead of itself, so it is never sent
// as if it were the secret. A value stored in clear by an older version is the secret.
std::optional<QString> leer_secreto(const QString& texto_guardado);

}  // namespace seguridad
