// Placeholder translation unit for a folder whose routines are not built yet.
