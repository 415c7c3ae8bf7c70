// The security descriptor an elevated start gives every folder and file it
// creates: owned by Administrators, full control for Administrators and
// SYSTEM, read and execute for the user who runs it, inherited by what is
// created inside, and protected (nothing inherited from the folder above).
// Without it a folder made in the user's own profile would let any of the
// user's unelevated programs plant or swap files the elevated application
// then runs.
#pragma once

#include <windows.h>

namespace launcher {

// What one start creates its folders and files with (the extraction's; all
// zero at first: the system's default). Its fields are
// protected_descriptor.cpp's.
struct CreatedObjects {
  bool protect;  // `attributes` holds the protected descriptor
  SECURITY_ATTRIBUTES attributes;
};

// Builds the descriptor for the launcher's own user; from then on
// createdObjectAttributes(created) hands it out. False when the user or
// the descriptor can't be had (the start must not go on unprotected).
// Called on the main thread before the extraction begins; any thread that
// writes files may read the attributes after.
bool protectCreatedObjects(CreatedObjects* created);

// The attributes to create folders and files with: the descriptor once
// protectCreatedObjects succeeded, else (and for no `created`) null: the
// system's default.
SECURITY_ATTRIBUTES* createdObjectAttributes(CreatedObjects* created);

}  // namespace launcher
