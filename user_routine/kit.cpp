// Whether the hook sources linked into this program are the kit's own. Every source of the
// kit defines a mark, and the marks are referred to here only weakly: a weak reference does
// not draw a source out of the kit library, so a mark is present exactly when the kit's
// source is linked, and absent when a user's source of the same hooks took its place.
#include <initializer_list>

#include "user_routine/user_hooks.h"

extern "C" {
extern const char kal_kit_usr_bcc __attribute__((weak));
extern const char kal_kit_usr_crp __attribute__((weak));
extern const char kal_kit_usr_dmg __attribute__((weak));
extern const char kal_kit_usr_dsp __attribute__((weak));
extern const char kal_kit_usr_mat __attribute__((weak));
extern const char kal_kit_usr_msh __attribute__((weak));
extern const char kal_kit_usr_mtr __attribute__((weak));
extern const char kal_kit_usr_pm __attribute__((weak));
extern const char kal_kit_usr_tranfkine __attribute__((weak));
extern const char kal_kit_usr_upd __attribute__((weak));
extern const char kal_kit_usr_wear __attribute__((weak));
extern const char kal_kit_usr_zrt __attribute__((weak));
}

namespace kal {

// One hook of every source, taken by address so that every source (the kit's or a user's
// in its place) is linked into a program that asks, whether it calls the hook or not.
extern const void* const kUserHookSources[];
const void* const kUserHookSources[] = {
    reinterpret_cast<const void*>(&USRBCC), reinterpret_cast<const void*>(&USRCRP),
    reinterpret_cast<const void*>(&USRDMG), reinterpret_cast<const void*>(&USRDSP),
    reinterpret_cast<const void*>(&USRMAT), reinterpret_cast<const void*>(&USRMSH),
    reinterpret_cast<const void*>(&USRMTR), reinterpret_cast<const void*>(&USRPM),
    reinterpret_cast<const void*>(&USRTFK), reinterpret_cast<const void*>(&USRUPD),
    reinterpret_cast<const void*>(&USRWER), reinterpret_cast<const void*>(&USRZRT)};

bool userKitAsDelivered() {
  for (const char* mark :
       {&kal_kit_usr_bcc, &kal_kit_usr_crp, &kal_kit_usr_dmg, &kal_kit_usr_dsp, &kal_kit_usr_mat,
        &kal_kit_usr_msh, &kal_kit_usr_mtr, &kal_kit_usr_pm, &kal_kit_usr_tranfkine,
        &kal_kit_usr_upd, &kal_kit_usr_wear, &kal_kit_usr_zrt})
    if (mark == nullptr) return false;
  return true;
}

}  // namespace kal
