# Sourced by the test scripts: no display, no sound card, software GL.
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export ALSOFT_DRIVERS=null
export LIBGL_ALWAYS_SOFTWARE=1
export VALDRIFT_HEADLESS=1
