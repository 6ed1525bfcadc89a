-- Runs once at start-up, after the engine's script API is registered.
LOG("Startup.lua running")
